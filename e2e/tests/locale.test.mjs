// A stored English locale: the back end's error labels are English from the start, and what the
// documents page and the mind-map editor show reads in English, laid out in both themes.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { assertViewButtonsOnOneLine, docsToolbarLayout } from "../lib/docs_toolbar.mjs";
import { enterFrame, KEY, leaveFrame, pressKeys } from "../lib/mindmap.mjs";
import { click, clickWhenEnabled, focusInside, saveScreenshot } from "../lib/page.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-locale-");
process.once("exit", () => rmSync(root, { recursive: true, force: true }));
const readme = join(root, "README.md");
const longName = join(root, "Markdown Cheatsheet for the whole team, with headings, lists, tables, code blocks and formulas.md");
const map = join(root, "plan.km");
writeFileSync(readme, "# Read me\n");
writeFileSync(longName, "# Cheatsheet\n");
writeFileSync(map, JSON.stringify({ root: { data: { text: "Plan" }, children: [] }, template: "default", theme: "fresh-blue", version: "1.4.43" }));

const HAN = /\p{Script=Han}/u;
const THEMES = [["Dark", "dark"], ["Light", "light"]];

const go = (app, hash) => app.session.execute("location.hash = arguments[0]", hash);

async function setTheme(app, label) {
  await leaveFrame(app);
  await click(app, "Settings", { selector: "nav a" });
  await click(app, "Interface");
  await click(app, label);
}

/** Opens a note in the source view and types one character at its end, so it shows as unsaved. */
async function openChanged(app, path) {
  await go(app, `#/docs?${new URLSearchParams({ file: path, src: "local" })}`);
  const name = path.split("/").pop();
  await waitFor(async () => (await docsToolbarLayout(app)).name?.text === name, 20000, `the note ${name}`);
  await clickWhenEnabled(app, '[data-mode="source"]');
  await focusInside(app, ".cm-content");
  await pressKeys(app, ["\uE010"], KEY.control);
  await pressKeys(app, ["!"]);
  await waitFor(async () => (await docsToolbarLayout(app)).badge !== null, 15000, "the unsaved badge");
  return docsToolbarLayout(app);
}

/** Takes the typed character back until the badge goes (a busy machine may group keys apart). */
const undoChange = (app) => waitFor(async () => {
  if ((await docsToolbarLayout(app)).badge === null) return true;
  await pressKeys(app, ["z"], KEY.control);
  return false;
}, 15000, "the note back as read", 300);

export default {
  name: "stored English locale",
  options: { config: { mode: "offline", locale: "en-US", offline: { root_path: root, ignore: [] } } },
  tests: [
    ["the back end's error labels are English from the start", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      const reply = await app.invoke("read_document", { path: "relative.md" });
      assert.equal(reply.ok, false);
      assert.match(reply.error, /^Invalid input: /);
      assert.deepEqual(await app.invoke("get_app_locale"), { ok: true, value: { locale: "en-US" } });
    }],

    ["the documents toolbar keeps README.md whole beside its badge and cuts only a long name; the formatting row speaks English", async (app, { buildDir }) => {
      for (const [label, theme] of THEMES) {
        await setTheme(app, label);
        const readmeRow = await openChanged(app, readme);
        assertViewButtonsOnOneLine(assert, readmeRow);
        assert.deepEqual(readmeRow.name, { text: "README.md", title: "README.md", cut: false });
        assert.equal(readmeRow.badge, "Unsaved");
        const titles = await app.session.execute("return [...document.querySelectorAll('[data-action]')].map((button) => button.title)");
        assert.equal(titles.length, 18);
        assert.deepEqual(titles.filter((title) => HAN.test(title) || title === ""), []);
        assert.equal(titles[0], "Heading 1");
        assert.equal(titles.at(-1), "Insert the current time (yyyy-MM-dd HH:mm:ss, 24-hour clock)");
        await saveScreenshot(app, buildDir, `locale-en-docs-readme-${theme}`);
        await undoChange(app);

        const longRow = await openChanged(app, longName);
        assertViewButtonsOnOneLine(assert, longRow);
        const name = longName.split("/").pop();
        assert.deepEqual(longRow.name, { text: name, title: name, cut: true });
        await saveScreenshot(app, buildDir, `locale-en-docs-long-name-${theme}`);
        await undoChange(app);
      }
    }],

    ["the mind-map editor's toolbar, menus, form and hotbox speak English", async (app, { buildDir }) => {
      for (const [label, theme] of THEMES) {
        await setTheme(app, label);
        await go(app, `#/mindmap?${new URLSearchParams({ file: map })}`);
        await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=mindmap-file]')?.textContent")) === map,
          20000, "the map in the header");
        await waitFor(async () => {
          await enterFrame(app);
          return app.session.execute("return window.__kmEditor?.minder.getRoot().getText() === 'Plan' && document.querySelector('.km-toolbar').textContent.includes('+Child')");
        }, 20000, "the map in the labelled editor");
        const shown = await app.session.execute(`
          const texts = [];
          for (const element of document.querySelectorAll(".km-toolbar button, .km-toolbar select, .km-toolbar option, .km-popover button, [data-label]")) {
            if (element.tagName !== "SELECT") texts.push(element.textContent);
            texts.push(element.title, element.getAttribute("aria-label") ?? "");
          }
          texts.push(window.__kmEditor.receiver.getAttribute("aria-label"));
          return texts.filter((text) => text !== "");`);
        assert.deepEqual(shown.filter((text) => HAN.test(text)), []);
        for (const text of ["Undo (Ctrl+Z)", "+Sibling", "Priority", "Progress", "Note", "Hyperlink", "Image", "Expand", "Collapse", "Fit", "Back to the center and fit", "Sky blue", "Topic text", "Cancel", "OK"]) {
          assert.ok(shown.includes(text), `"${text}" among ${JSON.stringify(shown)}`);
        }
        await leaveFrame(app);
        await saveScreenshot(app, buildDir, `locale-en-mindmap-${theme}`);
      }
    }],
  ],
};
