// The pages a new user meets at 1280x800, in English: ingestion, a question and the connection
// test refused until a model is set up, without a request to the model; the conversation keeping most of the window after two
// questions, each answer's [n] opening its own turn's source; the repository switcher closing on
// Escape; a count of one in the singular; and the chat page, a mermaid diagram and a mind map in
// the dark theme.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { click, clickWhenEnabled, pageText, saveScreenshot, sendKeys, typeText, waitForText } from "../lib/page.mjs";
import { LlmDouble } from "../lib/llm_double.mjs";
import { leaveFrame, waitForMap } from "../lib/mindmap.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-ai-en-");
process.once("exit", () => rmSync(root, { recursive: true, force: true }));
mkdirSync(join(root, "raw/sources"), { recursive: true });
writeFileSync(join(root, "raw/sources/tides.md"), "# Tides\n\nThe moon pulls the sea.\n");
writeFileSync(join(root, "raw/sources/seasons.md"), "# Seasons\n\nThe tilt of the earth.\n");
writeFileSync(join(root, "diagram.md"), "# Diagram\n\n```mermaid\ngraph TD\n  Start --> Stop\n```\n\nA zebrafinch sings.\n");
writeFileSync(join(root, "plan.km"), JSON.stringify({ root: { data: { text: "Plan" }, children: [{ data: { text: "Step" }, children: [] }] }, template: "default", theme: "fresh-blue", version: "1.4.43" }));

const ENTER = "\uE007";
const ESCAPE = "\uE00C";
const NO_MODEL = { provider: "custom", base_url: "", model_chat: "", model_ingest: "" };

let double;

const goTo = (app, hash) => app.session.execute("location.hash = arguments[0]", hash);

async function ask(app, question) {
  const field = await app.session.find("main textarea");
  await typeText(app, field, question);
  await app.session.call("POST", `/element/${field}/value`, { text: ENTER });
}

const answers = (app) => app.session.execute("return document.querySelectorAll('main article[data-role=assistant]').length");
const conversationHeight = (app) =>
  app.session.execute("return Math.round(document.querySelector('main section[aria-label=\"AI chat\"]').getBoundingClientRect().height)");

async function setModel(app, llm) {
  const saved = await app.invoke("llm_set_config", { input: {
    api_key: "", api_mode: "chat_completions", context_size: 131072, temperature: 0.2, max_tokens: 2048, timeout_ms: 120000,
    clear_api_key: false, ...llm,
  } });
  assert.equal(saved.ok, true, JSON.stringify(saved));
}

async function chooseDarkTheme(app) {
  await goTo(app, "#/settings");
  await click(app, "Interface", { selector: "a" });
  await click(app, "Dark");
  await waitFor(() => app.session.execute("return document.documentElement.getAttribute('data-theme') === 'dark'"), 10000, "the dark theme");
}

export default {
  name: "AI page in English",
  edition: "llm",
  options: async () => {
    double = await LlmDouble.start({ chatFragments: ["The answer", " is here [1]."] });
    return {
      config: {
        mode: "offline",
        locale: "en-US",
        offline: { root_path: root, ignore: [] },
        repositories: [{ id: "kb", name: "Knowledge", kind: "local", local: { root_path: root } }],
        active_repository_id: "kb",
        llm: NO_MODEL,
      },
    };
  },
  after: () => double?.close(),
  tests: [
    ["ingestion without a model set up says so, offers the settings and sends no request", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await goTo(app, "#/chat");
      await waitForText(app, "0 wiki pages · 2 files in raw/sources");
      await click(app, "Start ingestion");
      await waitForText(app, "Ingestion did not start: no model is set up.");
      assert.equal(await app.session.execute("return document.querySelector('[data-testid=ingest-needs-model] a')?.textContent"), "Open LLM settings");
      assert.equal(await app.session.execute("return document.querySelector('[data-testid=ingest-progress]')"), null);
      assert.equal(double.requests.length, 0);
      // Called directly, the back end refuses as well.
      const refused = await app.session.executeAsync(
        `const done = arguments[0];
         window.__BRENLO__.invoke("ingest_start", { channel: new window.__BRENLO__.Channel(() => {}) }).then(
           () => done("started"), (error) => done(String(error)));`);
      assert.match(refused, /No model is set up for ingestion/);
      assert.equal(double.requests.length, 0);
      // The window's picture lags the page a little: taken last, it shows the refusal.
      await saveScreenshot(app, buildDir, "ai-en-needs-model");
    }],

    ["without a model, a question and the connection test ask nothing, show no transfer text and point to the settings", async (app, { buildDir }) => {
      await goTo(app, "#/chat");
      await ask(app, "How far is the moon?");
      await waitForText(app, "The question was not sent: no model is set up.");
      assert.equal(await app.session.execute("return document.querySelector('[data-testid=chat-needs-model] a')?.textContent"), "Open LLM settings");
      await waitFor(async () => (await app.session.execute("return document.querySelector('main textarea').value")) === "How far is the moon?",
        15000, "the question back in the input");
      await saveScreenshot(app, buildDir, "ai-en-chat-needs-model");

      // The notice's link leads to the LLM settings, where the test says what to fill in.
      await app.session.click(await app.session.find("[data-testid=chat-needs-model] a"));
      await waitForText(app, "API base URL");
      await click(app, "Test connection");
      await waitForText(app, "Nothing was tested: no model is set up.");
      // An address the transfer library cannot use is named as such, before any request as well.
      await typeText(app, await app.session.find("#llm-model-chat"), "double-chat");
      await typeText(app, await app.session.find("#llm-base-url"), "localhost:1");
      await click(app, "Test connection");
      await waitForText(app, "Nothing was tested: the API address is not a web address.");
      await saveScreenshot(app, buildDir, "ai-en-test-needs-model");
      assert.doesNotMatch(await pageText(app), /URL using bad|内部错误|调用模型失败/);
      assert.equal(double.requests.length, 0);
      await setModel(app, NO_MODEL);
    }],

    ["after two questions the conversation keeps most of the window and each [1] opens its own turn's source", async (app, { buildDir }) => {
      await setModel(app, { provider: "custom", base_url: double.url, model_chat: "double-chat", model_ingest: "double-ingest" });
      await goTo(app, "#/chat");
      await click(app, "Start ingestion");
      await waitForText(app, "Generated 2/2 pages · skipped 0 unchanged files");
      await waitForText(app, "2 wiki pages · 2 files in raw/sources");

      await ask(app, "What about Tides?");
      await waitFor(async () => (await answers(app)) === 1 && !(await app.session.execute("return document.body.innerText.includes('Generating…')")), 20000, "the first answer");
      await ask(app, "What about Seasons?");
      await waitFor(async () => (await answers(app)) === 2 && !(await app.session.execute("return document.body.innerText.includes('Generating…')")), 20000, "the second answer");
      await waitFor(() => app.session.execute("return document.querySelectorAll('main article[data-role=assistant] section[aria-label=Sources]').length === 2"),
        15000, "both answers' sources");
      const sources = await app.session.execute(
        "return [...document.querySelectorAll('main article[data-role=assistant]')].map((a) => a.querySelector('section[aria-label=Sources] li span').textContent)");
      assert.notEqual(sources[0], sources[1], JSON.stringify(sources));
      assert.ok((await conversationHeight(app)) >= 300, `the conversation is ${await conversationHeight(app)} px high`);

      await app.session.execute("document.querySelector('main article[data-role=assistant] .markdown-body button[data-citation=\"1\"]').click()");
      const preview = await waitFor(() => app.session.execute("return document.querySelector('[data-testid=wiki-preview]')?.innerText ?? null"),
        15000, "the cited page's preview");
      assert.ok(preview.includes(sources[0]), `${sources[0]} in ${preview}`);
      await click(app, "Close", { within: "[data-testid=wiki-preview]" });
      await saveScreenshot(app, buildDir, "ai-en-chat-light");

      await clickWhenEnabled(app, "main section button[aria-expanded]");
      await waitForText(app, "Token usage");
      assert.ok((await conversationHeight(app)) >= 120, "the conversation keeps room with the details open");
      await saveScreenshot(app, buildDir, "ai-en-chat-details");
      await clickWhenEnabled(app, "main section button[aria-expanded]");
    }],

    ["the repository switcher closes on Escape and on a click beside it", async (app) => {
      const switcher = "nav button[aria-expanded]";
      const menuOpen = () => app.session.execute("return document.querySelector('[role=menu]') !== null");
      await app.session.click(await app.session.find(switcher));
      await waitFor(menuOpen, 10000, "the switcher's popover");
      await sendKeys(app, ESCAPE);
      await waitFor(async () => !(await menuOpen()), 10000, "the popover closed by Escape");
      await app.session.click(await app.session.find(switcher));
      await waitFor(menuOpen, 10000, "the switcher's popover again");
      await app.session.click(await app.session.find("main textarea"));
      await waitFor(async () => !(await menuOpen()), 10000, "the popover closed by a click beside it");
    }],

    ["one hit reads 1 result", async (app, { buildDir }) => {
      await goTo(app, "#/search");
      const input = await waitFor(() => app.session.execute("return document.querySelector('[data-testid=search-panel-markdown] input') && true"), 20000, "the search panel")
        .then(() => app.session.find("[data-testid=search-panel-markdown] input"));
      await app.session.click(input);
      await typeText(app, input, "zebrafinch");
      await app.session.call("POST", `/element/${input}/value`, { text: ENTER });
      await waitFor(() => app.session.execute(
        "return document.querySelector('[data-testid=search-panel-markdown]')?.innerText.includes('1 result\\n') ?? false"), 20000, "1 result");
      await saveScreenshot(app, buildDir, "ai-en-search-one-result");
    }],

    ["the chat page, a mermaid diagram and a mind map in the dark theme", async (app, { buildDir }) => {
      // The note is first drawn in the light theme: what the page keeps of it must show in the dark.
      const diagram = `#/docs?${new URLSearchParams({ file: join(root, "diagram.md"), src: "local", repo: "kb" })}`;
      const drawn = () => app.session.execute("return document.querySelector('.markdown-preview .mermaid-rendered svg') !== null");
      await goTo(app, diagram);
      await click(app, "Read");
      await waitFor(drawn, 30000, "the diagram drawn in the light theme");

      await chooseDarkTheme(app);
      await goTo(app, "#/chat");
      await waitFor(async () => (await answers(app)) === 2, 15000, "the conversation");
      await saveScreenshot(app, buildDir, "ai-en-chat-dark");

      await goTo(app, diagram);
      await waitFor(drawn, 30000, "the drawn diagram");
      const look = await app.session.execute(`
        const drawing = document.querySelector('.markdown-preview .mermaid-rendered');
        return { drawnIn: drawing.dataset.drawnIn, tile: getComputedStyle(drawing).backgroundColor };`);
      // Drawn anew in the dark theme, or kept from the light one on a light tile.
      assert.ok(look.drawnIn === "dark" || look.tile === "rgb(255, 255, 255)", JSON.stringify(look));
      await saveScreenshot(app, buildDir, "ai-en-mermaid-dark");

      await goTo(app, `#/mindmap?${new URLSearchParams({ file: join(root, "plan.km") })}`);
      await waitForMap(app, ["Plan", "Step"]);
      const canvas = await app.session.execute("return getComputedStyle(window.__kmEditor.minder.getRenderTarget()).backgroundColor");
      await leaveFrame(app);
      assert.equal(canvas, "rgb(27, 29, 33)");
      await saveScreenshot(app, buildDir, "ai-en-mindmap-dark");
    }],
  ],
};
