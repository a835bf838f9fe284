// The search panel in the real window: field prefixes and a plain Chinese word find their notes
// with the words marked, a hit opens its note, the recent searches outlive closing the program at
// once; on a remote repository the first search waits while the index is built and the next
// answers from the local copy; a repository switch clears the panel and a reply that comes late is
// not shown.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { waitFor } from "../lib/app.mjs";
import { click, saveScreenshot, typeText } from "../lib/page.mjs";
import { RemoteDouble } from "../lib/remote_double.mjs";

const ENTER = "\uE007";
const PROJECT = "default";
const LISTING = `/api/v1/projects/${PROJECT}/files`;
const CONTENT = `/api/v1/projects/${PROJECT}/files/content`;

const vault = mkdtempSync("/tmp/brenlo-e2e-search-");
const notes = {
  "tagged.md": "---\ntags: [alpha, beta]\n---\n# Tagged\n\nA line about gamma.\n",
  "guide.md": "# 安装步骤\n\n先下载知识库工具。\n\n## 配置\n\n设置 gamma 参数。\n",
  "alpha-notes.md": "plain text\n",
  "plan.km": '{"root":{"data":{"text":"plan"}}}',
};
for (const [name, text] of Object.entries(notes)) writeFileSync(join(vault, name), text);

let service;

const remoteReplies = (listingDelayMs = 0) => [
  { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
  { method: "GET", path: LISTING, body: { files: ["remote/one.md", "remote/two.md"] }, delay_ms: listingDelayMs },
  // Slow texts keep the foreground rebuild long enough for the page to draw its waiting text.
  { method: "GET", path: CONTENT, body: { content: "# Remote\n\nremote delta line\n" }, delay_ms: 400 },
];

const PANEL = "[data-testid=search-panel-markdown]";

// The hits on show: each file's name and the marked words of the whole hit.
const shownHits = (app) => app.session.execute(`
  return [...document.querySelectorAll('${PANEL} [data-testid=search-hit]')].map((hit) => ({
    name: hit.firstElementChild.textContent,
    marks: [...hit.querySelectorAll('mark')].map((mark) => mark.textContent),
  }));`);

const panelText = (app) => app.session.execute(`return document.querySelector('${PANEL}')?.innerText ?? ''`);

async function openSearchPage(app) {
  await app.session.execute("location.hash = '#/search'");
  await waitFor(() => app.session.execute(`return Boolean(document.querySelector('${PANEL} input'))`), 20000, "the search panel");
}

// Types the text over the panel's input as the keyboard would and presses Enter.
async function search(app, text, panel = PANEL) {
  const input = await app.session.find(`${panel} input`);
  await app.session.click(input);
  await typeText(app, input, text);
  await app.session.call("POST", `/element/${input}/value`, { text: ENTER });
}

// The marks follow the hits: the panel marks a new keyword when typing leaves it the time.
async function expectHits(app, text, expected) {
  await search(app, text);
  let shown;
  await waitFor(async () => {
    shown = await shownHits(app);
    return isDeepStrictEqual(shown, expected);
  }, 20000, `the hits of ${text}`).catch(() => assert.deepEqual(shown, expected, text));
}

// The recent searches the field offers when clicked. The click is made again until they show: a
// field that took the focus while the page still started offers nothing until it is clicked anew.
async function historyShown(app) {
  return waitFor(async () => {
    await app.session.click(await app.session.find(`${PANEL} input`));
    return app.session.execute(
      `const entries = [...document.querySelectorAll('${PANEL} [data-testid=search-history-entry]')];
       return entries.length ? entries.map((entry) => entry.textContent) : null;`);
  }, 20000, "the recent searches").catch(async (error) => {
    const stored = await app.session.execute("return localStorage.getItem('brenlo:search-history')");
    throw new Error(`${error.message}; stored: ${stored}`);
  });
}

async function switchRepository(app, name) {
  await app.session.execute("[...document.querySelectorAll('button[aria-label^=\"仓库：\"]')].at(-1).click()");
  await waitFor(() => app.session.execute("return Boolean(document.querySelector('[role=menuitemradio]'))"), 10000, "the repository list");
  await click(app, name, { selector: "[role=menuitemradio]" });
}

// Records, in the page, every waiting text the panel shows and every rebuild signal it receives;
// answers once the page listens for the signal.
const watchWaiting = (app) => app.session.executeAsync(`
  const done = arguments[arguments.length - 1];
  window.__seen = { texts: [], signals: [] };
  const note = () => {
    const status = document.querySelector('${PANEL} [role=status]');
    if (status && window.__seen.texts.at(-1) !== status.textContent) window.__seen.texts.push(status.textContent);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  window.__BRENLO__.listen('search-index-rebuild', (payload) => window.__seen.signals.push(payload)).then(() => done(true));`);

// Waits until the rebuild signals the page received are exactly `expected`.
const waitForSignals = (app, expected) => waitFor(async () => {
  const { signals } = await app.session.execute("return window.__seen");
  return JSON.stringify(signals) === JSON.stringify(expected);
}, 15000, `the rebuild signals ${JSON.stringify(expected)}`);

export default {
  name: "search panel",
  options: async ({ buildDir }) => {
    service = await RemoteDouble.start(buildDir, { replies: remoteReplies() });
    return {
      config: {
        mode: "offline",
        offline: { root_path: vault, ignore: [] },
        repositories: [
          { id: "notes", name: "笔记", kind: "local", local: { root_path: vault, ignore: [] } },
          {
            id: "remote", name: "远端", kind: "remote",
            remote: { base_url: service.url, project_id: PROJECT, token: "e2e-token", timeout_ms: 10000, verify_tls: true },
          },
        ],
        active_repository_id: "notes",
      },
    };
  },
  after: async () => {
    await service?.stop();
    rmSync(vault, { recursive: true, force: true });
  },
  tests: [
    ["field prefixes and a Chinese word find their notes with the words marked", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openSearchPage(app);
      await expectHits(app, "Tag : alpha", [{ name: "tagged.md", marks: ["alpha"] }]);
      await expectHits(app, "section:配置", [{ name: "guide.md", marks: ["配置"] }]);
      // A name match shows the name again as its snippet, without a line number.
      await expectHits(app, "file:alpha", [{ name: "alpha-notes.md", marks: ["alpha", "alpha"] }]);
      await expectHits(app, "知识库", [{ name: "guide.md", marks: ["知识库"] }]);
      assert.match(await panelText(app), /1 项结果[\s\S]*L3/);
      await saveScreenshot(app, buildDir, "search-panel");
    }],

    ["a hit opens its note on the documents page", async (app) => {
      await app.session.execute(`document.querySelector('${PANEL} [data-testid=search-hit]').click()`);
      await waitFor(() => app.session.execute(
        "return document.querySelector('[data-testid=doc-name]')?.textContent === 'guide.md' && location.hash.startsWith('#/docs?file=')"),
      20000, "guide.md on the documents page");
      assert.ok((await app.session.execute("return decodeURIComponent(location.hash)")).includes(join(vault, "guide.md")));
    }],

    ["the documents side panel's search tab shows the same result", async (app) => {
      await click(app, "搜索", { selector: "[role=tab]" });
      // The words a panel marks are those searched in that panel: this one has searched nothing yet.
      const hits = await waitFor(async () => {
        const shown = await shownHits(app);
        return shown.length > 0 ? shown : null;
      }, 20000, "the shared result");
      assert.deepEqual(hits, [{ name: "guide.md", marks: [] }]);
    }],

    ["the mind-map side panel searches map names and opens a map in the map editor", async (app) => {
      await app.session.execute("location.hash = '#/mindmap'");
      // Until the page has changed, the documents side panel and its own search tab are still there.
      await waitFor(() => app.session.execute(`return !document.querySelector('${PANEL}')`), 20000, "the documents side panel to go");
      // The map editor's frame takes the keyboard as it sets up: typing starts once it is set up.
      await waitFor(() => app.session.execute("return Boolean(document.querySelector('iframe[title=思维导图]')?.contentWindow?.__kmEditor)"),
        20000, "the map editor set up");
      await click(app, "搜索", { selector: "[role=tab]" });
      const maps = "[data-testid=search-panel-mindmap]";
      await waitFor(() => app.session.execute(`return Boolean(document.querySelector('${maps} input'))`), 20000, "the mind-map search panel");
      await search(app, "tag:pl", maps);
      await waitFor(() => app.session.execute(`return document.querySelector('${maps}').innerText.includes('没有找到匹配的内容')`), 20000, "no map named tag:pl");
      await search(app, "plan", maps);
      await waitFor(() => app.session.execute(`const hit = document.querySelector('${maps} [data-testid=search-hit]'); if (hit) hit.click(); return Boolean(hit);`), 20000, "the map's hit").catch(async (error) => {
        throw new Error(`${error.message}; the panel shows: ${await app.session.execute(`return document.querySelector('${maps}').innerText`)}`);
      });
      await waitFor(async () => decodeURIComponent(await app.session.execute("return location.hash")) === `#/mindmap?file=${join(vault, "plan.km")}`, 20000, "the map editor's address");
    }],

    ["the ten newest searches outlive closing the program right after the last one", async (app) => {
      await openSearchPage(app);
      for (let index = 1; index <= 7; index += 1) {
        await search(app, `word${index}`);
        await waitFor(async () => (await panelText(app)).includes("没有找到匹配的内容"), 20000, `the result of word${index}`);
      }
      // The page stores the history as the result comes in; the web engine writes it to disk a
      // moment later, and the program must not end before it has: an engine process left behind
      // may still be writing when the program starts again, or be cut off.
      const outlived = await app.closeThroughTitleBar();
      await app.restart();
      assert.deepEqual(outlived, [], "the web engine's processes outlived the program");
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openSearchPage(app);
      assert.deepEqual(await historyShown(app), ["line:word7", "line:word6", "line:word5", "line:word4", "line:word3",
        "line:word2", "line:word1", "line:知识库", "file:alpha", "section:配置"]);
    }],

    ["on a remote repository the first search waits for the index, the second reads the local copy", async (app) => {
      await switchRepository(app, "远端");
      await openSearchPage(app);
      await watchWaiting(app);
      const contentReads = async () => (await service.requests()).filter((request) => request.path === CONTENT).length;

      await expectHits(app, "delta", [{ name: "one.md", marks: ["delta"] }, { name: "two.md", marks: ["delta"] }]);
      await waitForSignals(app, [true, false]);
      const seen = await app.session.execute("return window.__seen");
      assert.ok(seen.texts.includes("分析中，请等待..."), `waiting texts: ${JSON.stringify(seen.texts)}`);
      const readsAfterFirst = await contentReads();
      assert.equal(readsAfterFirst, 2);

      await search(app, "remote");
      const markedRemote = (hit) => hit.marks.length > 0 && hit.marks.every((mark) => mark.toLowerCase() === "remote");
      const second = await waitFor(async () => {
        const hits = await shownHits(app);
        return hits.length === 2 && hits.every(markedRemote) ? hits : null;
      }, 20000, "the hits of remote, marked");
      assert.deepEqual(second.map((hit) => hit.name), ["one.md", "two.md"]);
      assert.equal(await contentReads(), readsAfterFirst);
      assert.deepEqual((await app.session.execute("return window.__seen")).signals, [true, false]);
    }],

    ["a repository switch clears the panel and drops the reply still on its way", async (app) => {
      await service.reset();
      await service.program(remoteReplies(3000));
      // Notes in the page when the search's reply has come back, whatever the panel does with it.
      await app.session.execute(`
        window.__searchSettled = false;
        const bridge = window.__BRENLO__;
        const invoke = bridge.invoke.bind(bridge);
        bridge.invoke = (command, args) => {
          const reply = invoke(command, args);
          if (command === 'run_search') reply.finally(() => (window.__searchSettled = true)).catch(() => {});
          return reply;
        };`);
      await search(app, "delta");
      await waitFor(async () => (await service.requests()).some((request) => request.path === LISTING), 20000, "the slow listing");
      await switchRepository(app, "笔记");
      await waitFor(async () => (await shownHits(app)).length === 0 && !(await panelText(app)).includes("项结果"), 20000, "a cleared panel");
      await waitFor(() => app.session.execute("return window.__searchSettled"), 30000, "the late reply");
      assert.deepEqual(await shownHits(app), []);
      assert.equal(await app.session.execute(`return Boolean(document.querySelector('${PANEL} [role=status]'))`), false);
    }],
  ],
};
