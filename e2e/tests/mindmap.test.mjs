// The mind-map page in the real window: a map opened from the tree is edited with the keyboard
// in the editor frame and saved back as two-space JSON; undo takes back the last node; a file
// that is not JSON opens as a Markdown outline; a second map replaces the first in a fresh frame;
// the arrow keys move the selection; while the unsaved-changes question is open the header stays
// on the open map, and cancelling it keeps the page and the tree there; the exported PNG shows
// the map's topics and their pictures.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { choosePath, focusDialog } from "../lib/gtk_dialog.mjs";
import { waitForText, watchForText } from "../lib/page.mjs";
import { decodePng } from "../lib/png.mjs";
import { rowSelector, waitForRow } from "../lib/file_tree.mjs";
import { clickRoot, enterFrame, isEditing, KEY, leaveFrame, nodeTexts, pressKeys, selectedText, storedTexts, waitForMap } from "../lib/mindmap.mjs";

const parent = mkdtempSync("/tmp/brenlo-e2e-mindmap-");
const root = join(parent, "vault");
mkdirSync(root, { recursive: true });
const planPath = join(root, "plan.km");
const outlinePath = join(root, "outline.km");
writeFileSync(planPath, JSON.stringify({ root: { data: { text: "计划" }, children: [] }, template: "default", theme: "fresh-blue", version: "1.4.43" }));
writeFileSync(outlinePath, "# 大纲\n\n## 第一章\n\n## 第二章\n");
// A topic with a picture: a red square, 8 by 8, scaled to 40 by 40 on the topic.
const RED_SQUARE = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEklEQVR4nGP4z8CAFWEXHbQSACj/P8Fu7N9hAAAAAElFTkSuQmCC";
writeFileSync(join(root, "picture.km"), JSON.stringify({
  root: { data: { text: "图片", image: RED_SQUARE, imageSize: { width: 40, height: 40 } }, children: [] }, template: "default", theme: "fresh-blue", version: "1.4.43",
}));

const headerFile = (app) => app.session.execute("return document.querySelector('[data-testid=mindmap-file]')?.textContent ?? null");
const hashFile = async (app) => new URLSearchParams((await app.session.execute("return location.hash")).split("?")[1] ?? "").get("file");

// A click is aimed where the row was when it was found; on a busy machine the panel may still
// move under it and the click land beside the row. As a user would, click again until the
// address names the map.
const openFromTree = async (app, name) => {
  await leaveFrame(app);
  await waitForRow(app, name);
  await waitFor(async () => {
    await app.session.click(await app.session.find(rowSelector(name)));
    return (await hashFile(app)) === join(root, name);
  }, 20000, `the address of ${name}`);
};
const selectedRow = (app) => app.session.execute("return document.querySelector('[role=treeitem][aria-selected=true]')?.dataset.relPath ?? null");

let screenshotDir = null;

async function screenshot(app, name) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, name), Buffer.from(await app.session.screenshot(), "base64"));
}

async function exportTo(app, format, path) {
  await leaveFrame(app);
  await app.session.click(await app.session.find(`[data-export=${format}]`));
  await choosePath(await focusDialog("保存文件"), path);
  await waitFor(() => existsSync(path) && readFileSync(path).length > 0, 20000, `the exported ${format}`);
  return readFileSync(path);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// What the picture shows inside `box` (its edges left out, where corners are rounded): the share
// of pixels other than the background (as the picture's top-left corner shows it) and how many
// colours there are (a filled topic with its text has more than one).
function drawnIn(picture, box) {
  const background = picture.rgba(0, 0).join();
  const colours = new Set();
  let drawn = 0;
  let all = 0;
  for (let y = Math.max(0, Math.ceil(box.y + 3)); y < Math.min(picture.height, box.y + box.height - 3); y++) {
    for (let x = Math.max(0, Math.ceil(box.x + 3)); x < Math.min(picture.width, box.x + box.width - 3); x++) {
      const colour = picture.rgba(x, y).join();
      colours.add(colour);
      all++;
      if (colour !== background) drawn++;
    }
  }
  return { share: all === 0 ? 0 : Math.round((drawn / all) * 100) / 100, colours: colours.size };
}

// When the last save's notice was seen: the page shows a notice again only once 800 ms have
// passed since it showed the same one.
let lastSavedNotice = 0;

// Saves the changed map and waits for its unsaved mark to go: the saved notice on the page may
// still be the one of an earlier save.
async function save(app) {
  await leaveFrame(app);
  await waitFor(async () => (await headerFile(app))?.includes("未保存"), 10000, "the unsaved mark");
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, lastSavedNotice + 1000 - Date.now())));
  const savedNotice = await watchForText(app, "思维导图已保存");
  await app.session.click(await app.session.find("[data-testid=mindmap-save]"));
  await waitFor(async () => !(await headerFile(app)).includes("未保存"), 20000, "the unsaved mark to go");
  await savedNotice();
  lastSavedNotice = Date.now();
}

export default {
  name: "mind map",
  options: ({ buildDir }) => {
    screenshotDir = join(buildDir, "e2e-screenshots");
    return { config: { mode: "offline", offline: { root_path: root, ignore: [] } } };
  },
  after: () => rmSync(parent, { recursive: true, force: true }),
  tests: [
    ["a child and a sibling added with the keyboard are saved as two-space JSON", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = '#/mindmap'");
      await waitForText(app, "请从左侧目录树中选择一个 .KM 思维导图文件。");
      await openFromTree(app, "plan.km");
      await waitForMap(app, ["计划"]);
      await clickRoot(app);

      await pressKeys(app, [KEY.tab]);
      await waitFor(() => isEditing(app), 10000, "the new child in edit");
      await pressKeys(app, [..."子主题"]);
      await waitFor(async () => (await selectedText(app)) === "子主题", 10000, "the typed text on the node");
      await pressKeys(app, [KEY.enter]);
      await waitFor(async () => !(await isEditing(app)), 10000, "the edit to end");
      await pressKeys(app, [KEY.enter]);
      await waitFor(async () => (await nodeTexts(app))?.length === 3, 10000, "the sibling");
      await waitFor(() => isEditing(app), 10000, "the sibling in edit");
      await pressKeys(app, [KEY.enter]);
      assert.deepEqual(await nodeTexts(app), ["计划", "子主题", "分支主题"]);

      await save(app);
      const stored = readFileSync(planPath, "utf8");
      assert.deepEqual(storedTexts(stored), ["计划", "子主题", "分支主题"]);
      assert.equal(stored, JSON.stringify(JSON.parse(stored), null, 2));
      assert.ok(!(await headerFile(app)).includes("未保存"));
    }],

    ["undo takes back the last node before saving", async (app) => {
      await enterFrame(app);
      await clickRoot(app);
      await pressKeys(app, ["z"], KEY.control);
      await waitFor(async () => (await nodeTexts(app))?.length === 2, 10000, "the undone sibling");
      await save(app);
      assert.deepEqual(storedTexts(readFileSync(planPath, "utf8")), ["计划", "子主题"]);
    }],

    ["exports write a PNG of the map as drawn, a Markdown outline and the map's JSON", async (app) => {
      const png = await exportTo(app, "png", join(parent, "plan.png"));
      mkdirSync(screenshotDir, { recursive: true });
      writeFileSync(join(screenshotDir, "mindmap-export.png"), png);
      assert.deepEqual(png.subarray(0, 8), PNG_SIGNATURE);
      assert.equal(png.toString("latin1", 12, 16), "IHDR");
      // The image is the map's drawing (its box and a pixel) with a 20-pixel margin on every side.
      await enterFrame(app);
      const [width, height] = await app.session.execute(
        "const box = window.__kmEditor.minder.getRenderContainer().getRenderBox(); return [box.width, box.height];");
      assert.ok(Math.abs(png.readUInt32BE(16) - (width + 41)) <= 1, `png width ${png.readUInt32BE(16)} for a map ${width} wide`);
      assert.ok(Math.abs(png.readUInt32BE(20) - (height + 41)) <= 1, `png height ${png.readUInt32BE(20)} for a map ${height} high`);
      // Every topic is drawn where the map has it: the root's filled box, the child's box with its
      // text, in colours other than the background the margin shows.
      const topics = await app.session.execute(`
        const minder = window.__kmEditor.minder;
        const container = minder.getRenderContainer();
        const map = container.getBoundaryBox();
        const topics = [];
        minder.getRoot().preTraverse((node) => {
          const box = node.getRenderContainer().getRenderBox(container);
          topics.push({ text: node.getText(), x: box.x - map.x + 20, y: box.y - map.y + 20, width: box.width, height: box.height });
        });
        return topics;`);
      const picture = decodePng(png);
      const drawn = Object.fromEntries(topics.map((topic) => [topic.text, drawnIn(picture, topic)]));
      assert.ok(drawn["计划"].share > 0.6 && drawn["子主题"].share > 0.1 && drawn["计划"].colours > 2 && drawn["子主题"].colours > 2,
        `what each topic's box shows: ${JSON.stringify(drawn)}`);

      const markdown = (await exportTo(app, "markdown", join(parent, "plan.md"))).toString("utf8");
      assert.match(markdown, /^# 计划\s+## 子主题\s*$/);
      const exportedNotice = await watchForText(app, "已导出：plan.km");
      const km = (await exportTo(app, "json", join(parent, "plan-copy.km"))).toString("utf8");
      assert.deepEqual(storedTexts(km), ["计划", "子主题"]);
      await exportedNotice();
    }],

    ["a file that is not JSON opens as an outline in a fresh frame", async (app) => {
      await enterFrame(app);
      const firstFrame = await app.session.execute("window.__firstFrame = true; return true");
      assert.ok(firstFrame);
      await openFromTree(app, "outline.km");
      await waitForMap(app, ["大纲", "第一章", "第二章"]);
      assert.equal(await app.session.execute("return window.__firstFrame ?? null"), null);
      await leaveFrame(app);
      await waitFor(async () => (await headerFile(app)) === outlinePath, 10000, "the header on the outline");
    }],

    ["the arrow keys move the selection over the loaded map", async (app) => {
      await enterFrame(app);
      await clickRoot(app);
      // A key that comes while the fresh map still lays itself out may find no node in its
      // direction: it is pressed again until the selection moves (a chapter and the root are as far
      // as either key goes, so a key pressed once too often changes nothing).
      const pressUntil = (key, selected, what) => waitFor(async () => {
        await pressKeys(app, [key]);
        return selected(await selectedText(app));
      }, 10000, what);
      await pressUntil(KEY.right, (text) => ["第一章", "第二章"].includes(text), "a chapter selected");
      await pressUntil(KEY.left, (text) => text === "大纲", "the root selected again");
    }],

    ["the header stays on the open map while the unsaved-changes question is open, and cancelling keeps that map", async (app) => {
      await enterFrame(app);
      await clickRoot(app);
      await pressKeys(app, [KEY.tab]);
      await waitFor(async () => (await nodeTexts(app))?.length === 4, 10000, "a new child");
      await pressKeys(app, [KEY.escape]);
      // The page learns of the change from the frame a moment later: only then does it ask.
      await leaveFrame(app);
      await waitFor(async () => (await headerFile(app))?.includes("未保存"), 10000, "the unsaved mark");
      await openFromTree(app, "plan.km");
      await waitFor(() => app.session.execute("return Boolean(document.querySelector('[data-testid=mindmap-unsaved-dialog]'))"), 10000, "the question");
      assert.match(await app.session.execute("return document.querySelector('[data-testid=mindmap-unsaved-dialog]').innerText"),
        new RegExp(`是否保存「${outlinePath}」的修改后再打开新的思维导图？`));
      assert.equal(await headerFile(app), `${outlinePath} · 未保存`);
      await screenshot(app, "mindmap-unsaved-question.png");
      await app.session.execute("document.querySelector('[data-testid=mindmap-unsaved-dialog] [data-answer=cancel]').click()");
      await waitFor(async () => (await hashFile(app)) === outlinePath, 10000, "the address back on the open map");
      assert.equal(await app.session.execute("return Boolean(document.querySelector('[data-testid=mindmap-unsaved-dialog]'))"), false);
      assert.match(await headerFile(app), /outline\.km · 未保存$/);
      await waitFor(async () => (await selectedRow(app)) === "outline.km", 10000, "the tree back on the open map");
      await enterFrame(app);
      assert.equal((await nodeTexts(app)).length, 4);
      await leaveFrame(app);
      await screenshot(app, "mindmap-page.png");
    }],

    ["an imported outline marks the map unsaved and saving writes it into the open file", async (app) => {
      await leaveFrame(app);
      const importedNotice = await watchForText(app, "已导入 ideas.md，可点击保存写入当前文件");
      // The chooser's answer, as the page receives it: a file with a name and text.
      await app.session.execute(`
        const input = document.querySelector('[data-testid=mindmap-import-input]');
        const transfer = new DataTransfer();
        transfer.items.add(new File([arguments[0]], "ideas.md", { type: "text/markdown" }));
        input.files = transfer.files;
        input.dispatchEvent(new Event("change", { bubbles: true }));`, "# 想法\n\n## 甲\n\n## 乙\n");
      await importedNotice();
      await waitForMap(app, ["想法", "甲", "乙"]);
      await leaveFrame(app);
      assert.match(await headerFile(app), /未保存$/);
      await save(app);
      assert.deepEqual(storedTexts(readFileSync(outlinePath, "utf8")), ["想法", "甲", "乙"]);
      assert.doesNotMatch(await headerFile(app), /未保存/);
    }],

    ["a topic's picture is drawn in the exported PNG", async (app) => {
      await openFromTree(app, "picture.km");
      await waitForMap(app, ["图片"]);
      const bytes = await exportTo(app, "png", join(parent, "picture.png"));
      writeFileSync(join(screenshotDir, "mindmap-export-picture.png"), bytes);
      const png = decodePng(bytes);
      let red = 0;
      for (let y = 0; y < png.height; y++) {
        for (let x = 0; x < png.width; x++) {
          const [r, g, b] = png.rgba(x, y);
          if (r > 240 && g < 20 && b < 20) red++;
        }
      }
      assert.ok(red >= 30 * 30, `${red} red pixels for a 40 by 40 picture`);
    }],
  ],
};
