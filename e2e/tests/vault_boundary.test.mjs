// The repository's edges in the real program: a link out of the vault, a path cut short by NUL,
// a note too large to open and the leftover of a save that was cut short, as the page meets them.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";

// Made when the file is loaded, before the program starts on it; removed when the suite ends.
const root = mkdtempSync("/tmp/brenlo-e2e-vault-");
process.on("exit", () => rmSync(root, { recursive: true, force: true }));
const vault = join(root, "vault");
const outside = join(root, "outside");
mkdirSync(vault);
mkdirSync(outside);
writeFileSync(join(vault, "note.md"), "# mine\n");
writeFileSync(join(outside, "secret.md"), "someone else's\n");
symlinkSync(join(outside, "secret.md"), join(vault, "leak.md"));
writeFileSync(join(vault, "huge.md"), "");
truncateSync(join(vault, "huge.md"), 64 * 1024 * 1024 + 1);
// A process that has ended leaves its id free: a save of it cut short left this file behind.
const endedPid = spawnSync("true").pid;
const leftover = join(vault, `note.md.tmp-${endedPid}-0`);
writeFileSync(leftover, "half a save");

export default {
  name: "vault boundary",
  options: { config: { mode: "offline", offline: { root_path: vault, ignore: [] } } },
  tests: [
    ["the leftover of a save cut short is swept at start", async () => {
      await waitFor(() => !existsSync(leftover), 20000, "the leftover temporary file to go");
      assert.ok(existsSync(join(vault, "note.md")));
    }],

    ["the note listing holds no link out of the vault", async (app) => {
      await app.inWindow("main");
      const reply = await app.invoke("list_markdown_files", { root: vault });
      assert.equal(reply.ok, true, reply.error);
      assert.deepEqual(reply.value.entries.map((entry) => entry.relative_path), ["huge.md", "note.md"]);
      assert.equal(reply.value.total, 2);
      const search = await app.invoke("run_search", { query: { keyword: "someone" } });
      assert.equal(search.ok, true, search.error);
      assert.deepEqual(search.value.hits, []);
    }],

    ["a path cut short by NUL writes nothing", async (app) => {
      await app.inWindow("main");
      const reply = await app.invoke("write_document", { path: join(vault, "note.sh\u0000.md"), content: "echo" });
      assert.deepEqual(reply, { ok: false, error: "参数不合法：路径中包含空字符" });
      assert.equal(existsSync(join(vault, "note.sh")), false);
    }],

    ["a note over 64 MiB is refused by its size and the back end stays up", async (app) => {
      await app.inWindow("main");
      const reply = await app.invoke("read_document", { path: join(vault, "huge.md") });
      assert.deepEqual(reply, {
        ok: false,
        error: `文档超出解析限制：文件超过 64 MB 上限，无法打开：${join(vault, "huge.md")}`,
      });
      assert.equal((await app.invoke("ping")).ok, true);
    }],
  ],
};
