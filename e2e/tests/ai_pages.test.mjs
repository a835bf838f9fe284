// The AI pages of the llm edition in the real window, against a model service double: ingest
// from the page with progress and cancel, a streamed answer with citations that open the cited
// page, stopping a long answer, sessions, token usage, the LLM settings page, and the chat input,
// which stays in the window and takes back a question whose sending failed.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { click, clickWhenEnabled, pageText, saveScreenshot, typeText, waitForNoText, waitForText } from "../lib/page.mjs";
import { LlmDouble, LONG_QUESTION_MARK } from "../lib/llm_double.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-ai-");
process.once("exit", () => rmSync(root, { recursive: true, force: true }));
mkdirSync(join(root, "raw/sources"), { recursive: true });
for (const name of ["a", "b", "c"]) writeFileSync(join(root, `raw/sources/${name}.md`), `# 潮汐 ${name}\n\n潮汐由月球引力引起。\n`);

let double;

const ENTER = "\uE007";

async function ask(app, question) {
  const field = await app.session.find("textarea");
  await typeText(app, field, question);
  await app.session.call("POST", `/element/${field}/value`, { text: ENTER });
}

const attribute = (app, selector, name) =>
  app.session.execute("const el = document.querySelector(arguments[0]); return el && el.getAttribute(arguments[1]);", selector, name);

const waitForAttribute = (app, selector, name, wanted) =>
  waitFor(async () => (await attribute(app, selector, name)) === wanted, 15000, `${selector} with ${name}="${wanted}"`);

const goTo = (app, hash) => app.session.execute("location.hash = arguments[0]", hash);

const storedConfig = (app) => JSON.parse(readFileSync(app.configFile(), "utf8"));

/** A loopback port that nothing listens on: taken from the system, then given back. */
async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Whether the chat's input and its send button lie wholly inside the page area the window shows
// (between the title bar and the status bar).
const composerInWindow = (app) => app.session.execute(`
  const page = document.querySelector("main").getBoundingClientRect();
  const field = document.querySelector("main textarea");
  const send = field?.parentElement.querySelector("button:last-of-type");
  return Boolean(field && send) && [field, send].every((element) => {
    const box = element.getBoundingClientRect();
    return box.top >= page.top && box.left >= page.left && box.bottom <= page.bottom && box.right <= page.right;
  });`);

// Chooses a theme and a language on the interface settings, named in the language shown now.
async function chooseLook(app, { category, theme, locale }) {
  await goTo(app, "#/settings");
  await click(app, category, { selector: "a" });
  await click(app, theme, { selector: "button" });
  await app.session.execute(
    `const select = document.getElementById("locale-select");
     select.value = arguments[0];
     select.dispatchEvent(new Event("change", { bubbles: true }));`, locale);
}

export default {
  name: "AI pages",
  edition: "llm",
  options: async () => {
    double = await LlmDouble.start();
    return {
      config: {
        mode: "offline",
        repositories: [{ id: "kb", name: "知识库", kind: "local", local: { root_path: root } }],
        active_repository_id: "kb",
        llm: { provider: "custom", base_url: double.url, model_chat: "double-chat", model_ingest: "double-ingest" },
      },
    };
  },
  after: () => double?.close(),
  tests: [
    ["ingest from the page: progress, cancel shown until the job closes, then the wiki status", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await goTo(app, "#/chat");
      await waitForText(app, "wiki 页面 0 个 · raw/sources 资料 3 个");
      await waitForText(app, "wiki/index.md 尚未生成");

      double.hold("b.md");
      await click(app, "开始摄入");
      await waitFor(() => double.isHolding(), 20000, "the double to hold the second source");
      await waitForText(app, "已生成 1/3 页 · 跳过 0 个未变化文件 · 失败 0 个 · 未处理 2 个 · 状态 running");
      await waitForAttribute(app, "[role=progressbar]", "aria-valuenow", "33");
      await waitForText(app, "本次作业 300 tokens（输入 240 / 输出 60）");
      await saveScreenshot(app, buildDir, "ai-ingest-running");

      await click(app, "取消");
      await waitForText(app, "状态 cancelled");
      double.release();
      await waitForText(app, "状态 done");
      await waitForAttribute(app, "[role=progressbar]", "aria-valuenow", "67");
      await waitForText(app, "wiki 页面 2 个 · raw/sources 资料 3 个");
      await waitForText(app, "wiki/index.md 已生成");
      // The token usage sits behind the knowledge base's disclosure.
      await clickWhenEnabled(app, "main section button[aria-expanded=false]");
      await waitForText(app, "累计 600 tokens（输入 480 / 输出 120，4 次调用）");
      await waitForText(app, "摄入 600 · 对话 0");
    }],

    ["a question streams in with citations that open the cited page; the session takes its title", async (app, { buildDir }) => {
      await ask(app, "潮汐是怎么形成的？");
      await waitForText(app, "潮汐由月球引力引起");
      await waitFor(() => app.session.execute("return document.querySelector('article[data-role=assistant] button[data-citation=\"1\"]') !== null"),
        15000, "the citation marker");
      await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=chat-sessions]')?.innerText ?? ''")).includes("潮汐是怎么形成的？"),
        15000, "the session listed with its title");
      await waitForText(app, "本会话 150 · 本轮 150");
      await waitForText(app, "摄入 600 · 对话 150");

      await app.session.execute("document.querySelector('article[data-role=assistant] button[data-citation=\"1\"]').click()");
      const preview = await waitFor(() => app.session.execute("return document.querySelector('[data-testid=wiki-preview]')?.innerText ?? null"),
        15000, "the cited page's preview");
      assert.match(preview, /wiki\/concepts\/.+\.md/);
      assert.match(preview, /讲的是潮汐与月球引力/);
      await saveScreenshot(app, buildDir, "ai-chat-citation");
      await click(app, "关闭", { within: "[data-testid=wiki-preview]" });
    }],

    ["stopping a long answer keeps what came; a new session starts empty and a delete removes it", async (app, { buildDir }) => {
      await click(app, "+ 新建对话");
      await waitForText(app, "还没有对话。先在上方执行知识摄入，然后输入问题。");
      await ask(app, `请写一篇${LONG_QUESTION_MARK}说明`);
      await waitForText(app, "第3段。");
      await waitForText(app, "正在生成…");
      await click(app, "停止");
      await waitForNoText(app, "正在生成…");
      const kept = await app.session.execute("return document.querySelector('article[data-role=assistant]').innerText");
      assert.match(kept, /第1段。第2段。第3段。/);
      assert.match(await pageText(app), /请写一篇长篇说明/);
      await saveScreenshot(app, buildDir, "ai-chat-stopped");

      const titles = () => app.session.execute("return [...document.querySelectorAll('[data-testid=chat-sessions] li')].map((li) => li.innerText.trim())");
      // The back end titled the stopped session after its question.
      await waitFor(async () => (await titles()).includes("请写一篇长篇说明"), 15000, "the stopped session's title");
      assert.equal((await titles()).length, 2);
      await app.session.execute("document.querySelector('[data-testid=chat-sessions] li[data-active=true] button[aria-label]').click()");
      await waitFor(async () => (await titles()).length === 1, 15000, "one session left");
      assert.deepEqual(await titles(), ["潮汐是怎么形成的？"]);
      await waitForAttribute(app, "[data-testid=chat-sessions] li", "data-active", "true");
    }],

    ["the LLM settings: presets set their fields and clear the key, a saved key shows only its hint, the test answers", async (app, { buildDir }) => {
      await goTo(app, "#/settings");
      await click(app, "大语言模型", { selector: "a" });
      await waitForText(app, "连接配置");
      const value = (id) => app.session.execute("return document.getElementById(arguments[0])?.value ?? null", id);
      // The form is filled from the stored settings once they have been read.
      await waitFor(async () => (await value("llm-base-url")) === double.url, 15000, "the stored base URL in the form");

      const key = await app.session.find("#llm-api-key");
      await typeText(app, key, "sk-e2e-secret-4321");
      await click(app, "测试连接");
      await waitForText(app, "连接成功：OK from the double");
      await waitForAttribute(app, "#llm-api-key", "placeholder", "当前密钥尾号 …4321");
      assert.equal(await value("llm-api-key"), "");
      assert.equal((await pageText(app)).includes("sk-e2e-secret"), false);
      assert.equal(JSON.stringify(storedConfig(app)).includes("sk-e2e-secret-4321"), false);

      await app.session.execute(
        `const select = document.getElementById("llm-provider");
         select.value = "ollama-local";
         select.dispatchEvent(new Event("change", { bubbles: true }));`);
      await waitForText(app, "此 Provider 使用本机已有登录凭据，无需 API Key。");
      assert.equal(await value("llm-base-url"), "http://localhost:11434");
      assert.match(await pageText(app), /33K 字符/);
      await saveScreenshot(app, buildDir, "ai-llm-settings");
      await click(app, "保存");
      await waitForText(app, "配置已保存");
      const llm = storedConfig(app).llm;
      assert.equal(llm.provider, "ollama-local");
      assert.equal(llm.context_size, 32768);
      assert.equal(llm.api_key ?? null, null);
    }],

    ["a preview settings page says its values are not kept and offers no save", async (app, { buildDir }) => {
      await app.inWindow("main");
      await goTo(app, "#/settings");
      await click(app, "文件夹监控", { selector: "a" });
      await waitForText(app, "预览页面：这里的选项可以试着改动，但不会保存，也不会生效");
      await waitForText(app, "允许的文件类型");
      assert.equal(await app.session.execute("return document.querySelector('ul[aria-label=设置] a[aria-current=page]')?.textContent"), "文件夹监控");
      const buttons = await app.session.execute(
        "return [...document.querySelectorAll('main button:not([role=switch])')].map((b) => [b.textContent.trim(), b.disabled])");
      assert.equal(buttons.some(([text]) => text === "保存"), false);
      assert.equal(buttons.some(([, disabled]) => disabled === false), false, JSON.stringify(buttons));
      await saveScreenshot(app, buildDir, "ai-preview-watch");
    }],

    ["the chat input stays in the window, and a question sent to a closed port comes back to it", async (app, { buildDir }) => {
      const port = await closedPort();
      const saved = await app.invoke("llm_set_config", { input: {
        provider: "custom", base_url: `http://127.0.0.1:${port}`, api_key: "", model_chat: "double-chat", model_ingest: "double-ingest",
        api_mode: "chat_completions", context_size: 131072, temperature: 0.2, max_tokens: 2048, timeout_ms: 120000, clear_api_key: false,
      } });
      assert.equal(saved.ok, true, JSON.stringify(saved));
      await goTo(app, "#/chat");
      await waitForText(app, "wiki 页面 2 个");
      assert.deepEqual(await app.session.execute("return [window.innerWidth, window.innerHeight]"), [1280, 800]);
      await waitFor(() => composerInWindow(app), 15000, "the input and its send button inside the window");

      const question = "月亮离地球多远？";
      await ask(app, question);
      // What to fix in a sentence; the transfer library's words folded away as its detail.
      await waitForText(app, "无法连接模型服务：请在“大语言模型”设置中检查 API 地址，并确认服务正在运行。");
      assert.match(await app.session.execute("return document.querySelector('main details')?.textContent ?? ''"), /调用模型失败：/);
      await waitFor(async () => (await app.session.execute("return document.querySelector('main textarea').value")) === question,
        15000, "the question back in the input");
      assert.ok(await composerInWindow(app), "the input inside the window after the failure");
      await saveScreenshot(app, buildDir, "ai-chat-failed-light");

      await chooseLook(app, { category: "界面", theme: "深色", locale: "en-US" });
      await goTo(app, "#/chat");
      await waitForText(app, "Knowledge base");
      await waitFor(() => composerInWindow(app), 15000, "the input inside the window in English");
      await saveScreenshot(app, buildDir, "ai-chat-dark-en");
      await chooseLook(app, { category: "Interface", theme: "Light", locale: "zh-CN" });
    }],
  ],
};
