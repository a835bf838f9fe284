// The graph page on a vault holding a note too large to analyse and a note that is not text:
// the other notes are drawn with their links, links to the two left out are no broken links, and
// the header counts the two with their reasons.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { click, pageText, waitForText } from "../lib/page.mjs";

const vault = mkdtempSync("/tmp/brenlo-e2e-graph-skips-");
process.once("exit", () => rmSync(vault, { recursive: true, force: true }));
writeFileSync(join(vault, "alpha.md"), "# Alpha\nSee [[beta]] and [[gamma]], [[huge]] and [x](latin1.md).\n");
writeFileSync(join(vault, "beta.md"), "# Beta\nOn to [[gamma]].\n");
writeFileSync(join(vault, "gamma.md"), "# Gamma\nBack to [[alpha]].\n");
writeFileSync(join(vault, "huge.md"), "");
truncateSync(join(vault, "huge.md"), 65 * 1024 * 1024); // sparse: no disk used
writeFileSync(join(vault, "latin1.md"), Buffer.from("caf\xe9\n", "latin1"));

async function saveScreenshot(app, name) {
  const folder = process.env.E2E_SCREENSHOT_DIR;
  const png = await app.session.screenshot();
  assert.ok(png.length > 1000, "a screenshot of the window");
  if (folder) writeFileSync(join(folder, name), Buffer.from(png, "base64"));
}

export default {
  name: "graph page skipped notes",
  options: {
    config: {
      mode: "offline",
      offline: { root_path: vault },
      repositories: [{ id: "skips", name: "skips", kind: "local", local: { root_path: vault } }],
      active_repository_id: "skips",
    },
  },
  tests: [
    ["notes that cannot be analysed are counted with their reasons, the others drawn", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await waitFor(() => click(app, "知识图谱", { selector: "nav a" }).then(() => true), 15000, "the graph link");
      await waitForText(app, "链接分析：3 个笔记 · 6 条链接");
      const reply = (await app.invoke("analyze_vault_cached", { root: vault })).value;
      const alphaTargets = reply.graph.edges.filter((edge) => edge.source === "alpha.md").map((edge) => edge.resolved);
      assert.deepEqual(alphaTargets, ["beta.md", "gamma.md", "huge.md", "latin1.md"]);
      assert.equal(reply.summary.brokenLinks, 0);
      await waitForText(app, "2 个文件未纳入分析：超过 64 MiB（1） · 不是 UTF-8 文本（1）");
      await click(app, "2 个文件未纳入分析：超过 64 MiB（1） · 不是 UTF-8 文本（1）", { selector: "summary" });
      await waitForText(app, "latin1.md：不是 UTF-8 文本");
      assert.ok((await pageText(app)).includes("huge.md：超过 64 MiB"));
      await saveScreenshot(app, "graph-skipped-notes.png");
    }],
  ],
};
