// The AI back end through the real window's bridge, with the mock provider: an ingest job reports
// over a page channel after its reply, and a chat answer streams into a page channel before its
// reply. The AI pages themselves are not part of this edition: neither its route, its navigation
// entry nor the AI settings categories show.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { click, pageText } from "../lib/page.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-kb-");
process.once("exit", () => rmSync(root, { recursive: true, force: true }));
mkdirSync(join(root, "raw/sources"), { recursive: true });
writeFileSync(join(root, "raw/sources/tide.md"), "# 潮汐\n\n潮汐由月球引力引起。\n");

// Runs `command` with a fresh page channel; answers the reply and every message, once `isLast`
// holds for a message (or, without it, once the reply has come).
function invokeWithChannel(app, command, args, lastKinds) {
  return app.session.executeAsync(
    `const [command, args, lastKinds, done] = arguments;
     const seen = [];
     let reply;
     const finish = () => done({ reply, seen });
     const channel = new window.__BRENLO__.Channel((message) => {
       seen.push(message);
       if (lastKinds.includes(message.kind) && reply !== undefined) finish();
     });
     window.__BRENLO__.invoke(command, { ...args, channel }).then(
       (value) => {
         reply = value === undefined ? null : value;
         if (lastKinds.length === 0 || seen.some((m) => lastKinds.includes(m.kind))) finish();
       },
       (error) => done({ error: String(error), seen }));`,
    command, args, lastKinds);
}

export default {
  name: "AI back end",
  tests: [
    ["an ingest job compiles a source and reports over the page's channel", async (app) => {
      await app.inWindow("main");
      const created = await app.invoke("create_repository", { input: { name: "知识库", kind: "local", local: { root_path: root } } });
      assert.equal(created.ok, true, created.error);
      const repository = created.value.repositories.find((r) => r.name === "知识库");
      assert.equal((await app.invoke("set_active_repository", { id: repository.id })).ok, true);
      assert.equal((await app.invoke("llm_set_config", { input: { provider: "mock" } })).ok, true);

      const ingest = await invokeWithChannel(app, "ingest_start", {}, ["done", "error"]);
      assert.match(ingest.reply, /^ingest-\d+$/);
      assert.deepEqual(ingest.seen.map((m) => m.kind), ["progress", "progress", "done"]);
      assert.equal(ingest.seen[2].done, 1);
      assert.match(readFileSync(join(root, "wiki/concepts/tide-md.md"), "utf8"), /source_refs:\n {2}- "raw\/sources\/tide.md"/);
    }],

    ["a chat answer streams into the page's channel, then citations and done", async (app) => {
      const session = await app.invoke("chat_new_session");
      const chat = await invokeWithChannel(app, "chat_send", { session_id: session.value.id, text: "tide 是什么？" }, []);
      assert.equal(chat.reply, null);
      const kinds = chat.seen.map((m) => m.kind);
      assert.deepEqual(kinds, [...Array(9).fill("delta"), "citations", "done"]);
      assert.equal(chat.seen[9].items[0].relative_path, "wiki/concepts/tide-md.md");
      const stored = await app.invoke("chat_get_session", { session_id: session.value.id });
      assert.equal(stored.value.messages.length, 2);
      assert.equal(stored.value.messages[1].content, chat.seen.slice(0, 9).map((m) => m.text).join(""));
    }],

    ["the full edition shows no AI page, entry or settings category", async (app) => {
      await app.session.execute("location.hash = '#/chat'");
      await waitFor(async () => (await app.session.execute("return location.hash")).startsWith("#/docs"), 15000, "the redirect to /docs");
      const navigation = await app.session.execute("return [...document.querySelectorAll('nav a')].map((a) => a.getAttribute('href'))");
      assert.equal(navigation.some((href) => href.includes("chat")), false);
      await click(app, "设置", { selector: "nav a" });
      await waitFor(async () => (await pageText(app)).includes("文档仓库配置"), 15000, "the settings page");
      const text = await pageText(app);
      for (const label of ["大语言模型", "嵌入模型", "文件夹监控", "数据与维护"]) assert.equal(text.includes(label), false, label);
    }],
  ],
};
