// The graph page in the real window, on local repositories: a hand-written vault whose counts
// are known, and a generated one whose counts come from the back end's own analysis. The canvas
// is read back pixel by pixel to find the nodes it drew, so hovering and clicking hit real nodes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "../lib/app.mjs";
import { click, pageText, typeText, waitForText } from "../lib/page.mjs";

const INJECTED_TITLE = `<img src=x onerror="window.__graphInjected = 1">`;

// Notes whose graph is known: 6 notes, the tags #idea and #solo, the broken target "missing";
// links alpha→beta, alpha→missing, beta→gamma, xss→alpha and the two tag links. lonely is the
// only orphan.
const FIXTURE = {
  "alpha.md": "---\ntitle: Alpha\n---\nSee [[beta]] and [[missing]].\n",
  "beta.md": "# Beta\n\nOn to [gamma](gamma.md).\n",
  "gamma.md": "---\ntags: [idea]\n---\n# Gamma\n",
  "tagonly.md": "---\ntags: [solo]\n---\nNothing links here.\n",
  "lonely.md": "# Lonely\n",
  "xss.md": `---\ntitle: '${INJECTED_TITLE}'\n---\nBack to [[alpha]].\n`,
};

const root = mkdtempSync("/tmp/brenlo-e2e-graph-");
process.once("exit", () => rmSync(root, { recursive: true, force: true }));
const fixture = join(root, "fixture");
mkdirSync(fixture);
for (const [name, text] of Object.entries(FIXTURE)) writeFileSync(join(fixture, name), text);
const generated = join(root, "generated");
const makeVault = fileURLToPath(new URL("../../bench/corpus/make_vault", import.meta.url));
execFileSync(makeVault, ["--notes", "300", "--seed", "3", "--out", generated]);

// A vault shaped like a folder of documentation: generated notes, and beside them many small
// groups of API pages that link only among themselves, each with tags of its own and link
// reference definitions to its headings (which are no tags).
const documentation = join(root, "documentation");
execFileSync(makeVault, ["--notes", "1200", "--seed", "5", "--out", documentation]);
for (let group = 0; group < 150; group++) {
  const folder = join(documentation, "api", `module${group}`);
  mkdirSync(folder, { recursive: true });
  for (let page = 0; page < 3; page++) {
    writeFileSync(join(folder, `page${page}.md`), [
      `# Module ${group} page ${page}`,
      `#module${group} #topic${(group * 3 + page) % 40}`,
      `See [the next page](page${(page + 1) % 3}.md#events) and [events][ev].`,
      `## Events`,
      `[ev]: #events`,
      `[handling]: #eventtarget-error-handling-${group}`,
    ].join("\n\n"));
  }
}

const repository = (id, rootPath) => ({ id, name: id, kind: "local", local: { root_path: rootPath } });

const stats = (app) => app.session.execute("const e = document.querySelector('[data-testid=graph-stats]'); return e ? e.textContent : null");
async function waitForCounts(app, nodes, links) {
  let shown = null;
  await waitFor(async () => (shown = await stats(app))?.startsWith(`节点 ${nodes} · 关系 ${links} · 缩放 `), 15000, `${nodes} nodes and ${links} links`)
    .catch((error) => {
      throw new Error(`${error.message}; shown: ${shown}`);
    });
}
const drawnNodes = (app) =>
  app.session.execute("const e = document.querySelector('[data-testid=graph-canvas]'); return e ? e.dataset.drawnNodes ?? null : null");

// The centre (in viewport pixels) of the pixels drawn in the colour `rgb` on the library's canvas
// (where the pictures of the links and nodes are laid), or null.
const colourCentre = (app, rgb) =>
  app.session.execute(
    `const [r, g, b] = arguments[0];
     const canvas = document.querySelector('[data-testid=graph-canvas] .force-graph-container canvas');
     if (!canvas) return null;
     const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
     let sx = 0, sy = 0, n = 0;
     for (let i = 0; i < data.length; i += 4) {
       if (Math.abs(data[i] - r) < 4 && Math.abs(data[i + 1] - g) < 4 && Math.abs(data[i + 2] - b) < 4 && data[i + 3] > 250) {
         const p = i / 4; sx += p % width; sy += Math.floor(p / width); n++;
       }
     }
     if (n === 0) return null;
     const box = canvas.getBoundingClientRect();
     return { x: Math.round(box.left + (sx / n) * box.width / width), y: Math.round(box.top + (sy / n) * box.height / height), pixels: n };`,
    rgb,
  );

const settledNodes = (app) =>
  app.session.execute("const e = document.querySelector('[data-testid=graph-canvas]'); return e ? e.dataset.settledNodes ?? null : null");

// Waits until the layout of the shown graph has rested and the graph has been brought into view.
const settled = (app) => waitFor(async () => (await settledNodes(app)) !== null, 60000, "the layout to rest");

// The box around every pixel drawn on the library's canvas, and the canvas' size, in canvas pixels.
const drawnBox = (app) =>
  app.session.execute(`
    const canvas = document.querySelector('[data-testid=graph-canvas] .force-graph-container canvas');
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let left = width, top = height, right = -1, bottom = -1;
    for (let i = 3; i < data.length; i += 4) {
      if (data[i] === 0) continue;
      const p = (i - 3) / 4, x = p % width, y = Math.floor(p / width);
      if (x < left) left = x; if (x > right) right = x; if (y < top) top = y; if (y > bottom) bottom = y;
    }
    return { left, top, right, bottom, width, height };`);

// Waits until every node and link lies inside the canvas and they fill a good part of it: the
// pictures of the links and nodes at the view the graph was brought to come a moment after it.
async function expectGraphInView(app, what) {
  let box = null;
  await waitFor(async () => {
    box = await drawnBox(app);
    const inside = box.left > 2 && box.top > 2 && box.right < box.width - 3 && box.bottom < box.height - 3;
    const fills = box.right - box.left > box.width / 2 || box.bottom - box.top > box.height / 2;
    return inside && fills;
  }, 20000, what).catch(() => assert.fail(`${what}: drawn within ${JSON.stringify(box)}`));
}

// Waits until the one node of this colour stops moving, and answers where it rests.
async function restingNode(app, rgb) {
  await settled(app);
  let last = null;
  return waitFor(async () => {
    const now = await colourCentre(app, rgb);
    const still = now && last && Math.abs(now.x - last.x) <= 1 && Math.abs(now.y - last.y) <= 1;
    last = now;
    return still ? now : null;
  }, 40000, "the node to come to rest");
}

const pointer = (app, x, y, press) =>
  app.session.call("POST", "/actions", {
    actions: [{
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: "viewport", x, y }, ...(press ? [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] : [])],
    }],
  });

// Moves the pointer onto the node drawn in `rgb` and answers its tooltip once shown (its text and
// how many elements it holds) with where the node was. On a slow machine a node may still drift
// between frames that a test sees as one, so each try finds the node again.
async function hover(app, rgb) {
  return waitFor(async () => {
    const node = await colourCentre(app, rgb);
    if (!node) return null;
    // A move to where the pointer already is sends no event: come from elsewhere.
    await pointer(app, 1, 1, false);
    await pointer(app, node.x, node.y, false);
    const tip = await waitFor(() => app.session.execute(
      `const tip = [...document.querySelectorAll('.float-tooltip-kap')].find((e) => e.style.display !== 'none' && e.textContent);
       return tip ? { text: tip.textContent, elements: tip.querySelectorAll('*').length } : null;`), 2000, "the tooltip").catch(() => null);
    return tip ? { ...tip, node } : null;
  }, 10000, "the tooltip");
}

// Clicks the node drawn in `rgb` until the page shows `selected`. The library takes the node under
// the pointer from its last drawn frame, so each try hovers first, then presses; on a machine whose
// every core is busy a press can still reach the library before a frame has seen the pointer over
// the node, and is taken as a click on the background: the next try finds the node again.
async function clickNode(app, rgb, selected) {
  await waitFor(async () => {
    await restingNode(app, rgb);
    const { node } = await hover(app, rgb);
    await pointer(app, node.x, node.y, true);
    return waitFor(async () => (await pageText(app)).includes(selected), 5000, "the selection").catch(() => false);
  }, 40000, `a click on the node to show "${selected}"`);
}

// Replaces the search text by typing; an empty keyword is typed as a space and a backspace, so
// the field sends its input event.
async function search(app, keyword) {
  await typeText(app, await app.session.find("input[type=search]"), keyword || " \uE003", keyword);
}

const switchState = (app, label) =>
  app.session.execute("return document.querySelector(`[role=switch][aria-label='${arguments[0]}']`).getAttribute('aria-checked')", label);

// Counts the analysis requests the page sends from now on.
const countAnalysisCalls = (app) =>
  app.session.execute(`
    const bridge = window.__BRENLO__;
    if (!bridge.__graphCounting) {
      bridge.__graphCounting = { count: 0 };
      for (const name of ["invoke", "invokeText", "invokeInMemory"]) {
        const send = bridge[name];
        bridge[name] = (command, args) => {
          if (command === "analyze_vault_cached") bridge.__graphCounting.count++;
          return send(command, args);
        };
      }
    }
    bridge.__graphCounting.count = 0;`);
const analysisCalls = (app) => app.session.execute("return window.__BRENLO__.__graphCounting.count");

async function openGraph(app) {
  await clickWhenShown(app, "知识图谱", { selector: "nav a" });
  await waitForText(app, "图谱设置");
}

async function saveScreenshot(app, name) {
  const folder = process.env.E2E_SCREENSHOT_DIR;
  const png = await app.session.screenshot();
  assert.ok(png.length > 1000, "a screenshot of the window");
  if (folder) writeFileSync(join(folder, name), Buffer.from(png, "base64"));
}

// Clicks once the element is there (a page renders after its route changes).
const clickWhenShown = (app, label, options) =>
  waitFor(() => click(app, label, options).then(() => true), 15000, `"${label}" to click`);

async function setTheme(app, label) {
  await clickWhenShown(app, "设置", { selector: "nav a" });
  await clickWhenShown(app, "界面");
  await clickWhenShown(app, label);
}

export default {
  name: "graph page",
  options: {
    config: {
      // The data source mirrors the active repository, as the repository commands keep it.
      mode: "offline",
      offline: { root_path: fixture },
      repositories: [repository("fixture", fixture), repository("generated", generated), repository("documentation", documentation)],
      active_repository_id: "fixture",
    },
  },
  tests: [
    ["draws the known vault with its counts, and the filters change them", async (app) => {
      // The main window is shown once the start-up is done.
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openGraph(app);
      await waitForText(app, "链接分析：6 个笔记 · 4 条链接");
      await waitForCounts(app, 8, 6);
      await waitFor(async () => (await drawnNodes(app)) === "8", 15000, "the first drawn frame");

      await click(app, "孤立文件");
      await waitForCounts(app, 9, 6);
      // The orphan shown: the view takes it in with the rest.
      await waitFor(async () => (await drawnNodes(app)) === "9", 15000, "the first frame with the orphan");
      await expectGraphInView(app, "the graph with the orphan");
      await click(app, "仅显示已创建的笔记");
      await waitForCounts(app, 8, 5);
      await click(app, "标签");
      await waitForCounts(app, 6, 3);
      await click(app, "标签");
      await click(app, "仅显示已创建的笔记");
      await search(app, "ALPHA");
      await waitForCounts(app, 1, 0);
      await search(app, "");
      await waitForCounts(app, 9, 6);
    }],

    ["a title with markup shows as text in its tooltip", async (app) => {
      await search(app, "xss");
      await waitForCounts(app, 1, 0);
      await restingNode(app, [96, 165, 250]);
      const { text, elements } = await hover(app, [96, 165, 250]);
      assert.deepEqual({ text, elements }, { text: `${INJECTED_TITLE}（1）`, elements: 0 });
      assert.equal(await app.session.execute("return document.querySelectorAll('img[src=x]').length"), 0);
      assert.equal(await app.session.execute("return window.__graphInjected ?? null"), null);
    }],

    ["clicking a note opens it in a viewer window", async (app) => {
      await clickNode(app, [96, 165, 250], "笔记 · 连接 1");
      const viewers = async () => (await app.invoke("window|get_all_windows")).value.filter((label) => label.startsWith("mdview-"));
      const [label] = await waitFor(async () => ((await viewers()).length === 1 ? viewers() : null), 15000, "the viewer window");
      await app.inWindow(label);
      await waitForText(app, "Back to");
      await app.inWindow("main");
      await app.invoke("window|close", { label });
      await waitFor(async () => (await viewers()).length === 0, 15000, "the viewer window to close");
      await search(app, "");
      await waitForCounts(app, 9, 6);
    }],

    ["a link under the pointer shows its text, as text", async (app) => {
      // The pixels of the wiki links, grey, laid half transparent on the canvas.
      const linkPixels = () => app.session.execute(`
        const canvas = document.querySelector('[data-testid=graph-canvas] .force-graph-container canvas');
        const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        const box = canvas.getBoundingClientRect();
        const found = [];
        for (let i = 0; i < data.length; i += 4 * 7) {
          const [r, g, b, a] = data.slice(i, i + 4);
          if (a > 60 && a < 200 && Math.abs(r - 148) < 12 && Math.abs(g - 163) < 12 && Math.abs(b - 184) < 12) {
            const p = i / 4;
            found.push([Math.round(box.left + (p % width) * box.width / width), Math.round(box.top + Math.floor(p / width) * box.height / height)]);
          }
        }
        return found.filter((_, k) => k % 5 === 2).slice(0, 40);`);
      const linkTooltip = () => app.session.execute(`
        const tip = document.querySelector('[data-testid=graph-link-tooltip]');
        return tip && tip.style.display !== 'none' ? { text: tip.textContent, elements: tip.querySelectorAll('*').length } : null;`);
      await settled(app);
      const tip = await waitFor(async () => {
        for (const [x, y] of await linkPixels()) {
          await pointer(app, x, y, false);
          const shown = await linkTooltip();
          if (shown) return shown;
        }
        return null;
      }, 30000, "a link's tooltip");
      assert.ok(["[[beta]]", "[[alpha]]"].includes(tip.text), `a wiki link's text: ${tip.text}`);
      assert.equal(tip.elements, 0);
      await pointer(app, 1, 1, false);
      await waitFor(async () => (await linkTooltip()) === null, 5000, "the tooltip to go with the pointer");
    }],

    ["the options survive a restart of the program", async (app) => {
      // The orphan switch was left on and the search cleared by the tests above.
      assert.equal(await switchState(app, "孤立文件"), "true");
      // Closed as its user closes it: the program ends once the web engine has stored the options.
      await app.closeThroughTitleBar();
      await app.restart();
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openGraph(app);
      await waitForCounts(app, 9, 6);
      assert.equal(await switchState(app, "孤立文件"), "true");
      const stored = JSON.parse(await app.session.execute("return localStorage.getItem('brenlo:graph-options')"));
      assert.equal(stored.version, 2);
      assert.equal(stored.state.filter.orphans, true);
    }],

    ["a second visit draws from the page's store without asking the back end", async (app) => {
      await countAnalysisCalls(app);
      await click(app, "文档", { selector: "nav a" });
      await openGraph(app);
      await waitForCounts(app, 9, 6);
      assert.equal(await analysisCalls(app), 0);
      await click(app, "重新分析");
      await waitFor(async () => (await analysisCalls(app)) === 1, 15000, "the forced analysis");
      await waitForCounts(app, 9, 6);
    }],

    ["the generated vault draws the counts of its analysis, light and dark", async (app) => {
      await clickWhenShown(app, "设置", { selector: "nav a" });
      await clickWhenShown(app, "文档仓库配置");
      await clickWhenShown(app, "设为当前仓库");
      // The path guard lets the analysis into the active repository only.
      const reply = await waitFor(async () => {
        const answer = await app.invoke("analyze_vault_cached", { root: generated });
        return answer.ok ? answer.value : null;
      }, 15000, "the repository to be active");
      const nodeIds = new Set([
        ...reply.files.map((file) => file.path),
        ...reply.files.flatMap((file) => file.tags.map((tag) => `#${tag}`)),
        ...reply.graph.edges.map((edge) => edge.resolved ?? edge.target),
      ]);
      const links = reply.files.reduce((sum, file) => sum + file.tags.length, 0) + reply.graph.edges.length;

      await openGraph(app);
      await waitForText(app, `链接分析：${reply.files.length} 个笔记 · ${reply.graph.edges.length} 条链接`);
      await waitForCounts(app, nodeIds.size, links);
      await waitFor(async () => (await drawnNodes(app)) === String(nodeIds.size), 15000, "the first drawn frame");
      // A node under the pointer would dim the others.
      await pointer(app, 1, 1, false);
      await waitFor(async () => (await colourCentre(app, [96, 165, 250]))?.pixels > 100, 15000, "note nodes in the light colour");
      await saveScreenshot(app, "graph-light.png");

      // The tags hidden and shown again: each time the view follows the new layout, every node
      // inside the canvas.
      const shownNodes = async () => Number((await stats(app))?.match(/^节点 (\d+)/)?.[1]);
      for (const tags of ["hidden", "shown"]) {
        const before = await shownNodes();
        await click(app, "标签");
        const shown = await waitFor(async () => ((await shownNodes()) !== before ? shownNodes() : null), 15000, `the tags ${tags}`);
        await waitFor(async () => (await drawnNodes(app)) === String(shown), 15000, `the first frame with the tags ${tags}`);
        await expectGraphInView(app, `the graph with the tags ${tags}`);
      }

      await setTheme(app, "深色");
      await openGraph(app);
      await waitFor(async () => (await colourCentre(app, [147, 197, 253]))?.pixels > 100, 15000, "note nodes in the dark colour");
      await saveScreenshot(app, "graph-dark.png");
      await setTheme(app, "浅色");
    }],

    ["a documentation vault of many separate parts settles inside the canvas, and again after a filter", async (app) => {
      await clickWhenShown(app, "设置", { selector: "nav a" });
      await clickWhenShown(app, "文档仓库配置");
      await waitFor(() => app.session.execute(`
        const row = [...document.querySelectorAll("li")].find((element) => element.querySelector("span")?.textContent === "documentation");
        const button = row?.querySelector("button[aria-label='设为当前仓库']");
        button?.click();
        return Boolean(button);`), 15000, "the documentation repository's button");
      const reply = await waitFor(async () => {
        const answer = await app.invoke("analyze_vault_cached", { root: documentation });
        return answer.ok ? answer.value : null;
      }, 15000, "the repository to be active");
      assert.ok(!reply.files.some((file) => file.tags.some((tag) => tag.startsWith("eventtarget") || tag === "events")), "a link's address taken as a tag");

      await openGraph(app);
      await waitForText(app, `链接分析：${reply.files.length} 个笔记`);
      await pointer(app, 1, 1, false);
      await settled(app);
      await expectGraphInView(app, "the settled graph");
      await saveScreenshot(app, "graph-documentation.png");

      const shownNodes = async () => Number((await stats(app))?.match(/^节点 (\d+)/)?.[1]);
      const withTags = await shownNodes();
      await click(app, "标签");
      await waitFor(async () => (await shownNodes()) < withTags, 15000, "the tags filtered out");
      await waitFor(async () => (await settledNodes(app)) === String(await shownNodes()), 60000, "the filtered layout to rest");
      await expectGraphInView(app, "the graph without tags");
      await click(app, "标签");
    }],
  ],
};
