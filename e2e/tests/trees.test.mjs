// The note tree of a local vault in the real window: a note created from the tree lands on disk
// and shows at once; renaming its folder keeps the open note open under its new path; deleting
// it after the confirmation removes the file and empties the page; a name that points outside the
// vault changes nothing.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { watchForText } from "../lib/page.mjs";
import {
  chooseMenuItem, dialogText, openContextMenu, openFolder, pressEscape, rowSelector, rowShown, shownDialogText, submitName, waitForDialogClosed, waitForRow,
} from "../lib/file_tree.mjs";

const parent = mkdtempSync("/tmp/brenlo-e2e-trees-");
const root = join(parent, "vault");
mkdirSync(join(root, "a", "b"), { recursive: true });
writeFileSync(join(root, "a", "b", "x.md"), "# X\n");
writeFileSync(join(root, "a", "y.md"), "# Y\n");

const docName = (app) => app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent ?? null");
const hashQuery = async (app) => new URLSearchParams((await app.session.execute("return location.hash")).split("?")[1] ?? "");

export default {
  name: "file tree",
  options: { config: { mode: "offline", offline: { root_path: root, ignore: [] } } },
  after: () => rmSync(parent, { recursive: true, force: true }),
  tests: [
    ["the listing shows as folders first, nested, collapsed until opened", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = '#/docs'");
      await waitForRow(app, "a");
      assert.equal(await rowShown(app, "a/y.md"), false);
      await openFolder(app, "a", "a/y.md");
      const order = await app.session.execute(
        "return [...document.querySelectorAll('[role=treeitem]')].map((row) => row.dataset.relPath)");
      assert.deepEqual(order, ["a", "a/b", "a/y.md"]);
    }],

    ["a note created from the root's menu is written and opened from the tree", async (app) => {
      assert.deepEqual(await openContextMenu(app, "[data-testid=file-tree]"), ["新增文件..."]);
      await chooseMenuItem(app, "新增文件...");
      assert.match(await shownDialogText(app, "tree-name-dialog"), /新增文件/);
      const createdNotice = await watchForText(app, "已创建 sub/Note.md");
      await submitName(app, "sub/Note");
      await waitForDialogClosed(app, "tree-name-dialog");
      assert.ok(existsSync(join(root, "sub", "Note.md")));
      await createdNotice();
      await waitForRow(app, "sub/Note.md");
      await app.session.click(await app.session.find(rowSelector("sub/Note.md")));
      await waitFor(async () => (await docName(app)) === "Note.md", 20000, "the new note open");
    }],

    ["renaming the folder keeps the open note open under its new path", async (app) => {
      assert.deepEqual(await openContextMenu(app, rowSelector("sub")), ["新增文件...", "重命名"]);
      await chooseMenuItem(app, "重命名");
      await submitName(app, "renamed");
      await waitForDialogClosed(app, "tree-name-dialog");
      assert.ok(existsSync(join(root, "renamed", "Note.md")));
      assert.ok(!existsSync(join(root, "sub")));
      await waitForRow(app, "renamed/Note.md");
      await waitFor(async () => (await hashQuery(app)).get("file") === join(root, "renamed", "Note.md"), 20000, "the location on the new path");
      assert.equal(await docName(app), "Note.md");
      const selectedRow = () => app.session.execute("return document.querySelector('[role=treeitem][aria-selected=true]')?.dataset.relPath ?? null");
      await waitFor(async () => (await selectedRow()) === "renamed/Note.md", 20000, "the renamed note selected in the tree");
    }],

    ["deleting the open note after the confirmation removes it and empties the page", async (app) => {
      assert.deepEqual(await openContextMenu(app, rowSelector("renamed/Note.md")), ["重命名", "删除"]);
      await chooseMenuItem(app, "删除");
      assert.match(await shownDialogText(app, "tree-delete-dialog"), /该操作会直接从磁盘删除文件，不可恢复。/);
      await app.session.execute("document.querySelector('[data-testid=tree-delete-dialog] [data-testid=dialog-confirm]').click()");
      await waitForDialogClosed(app, "tree-delete-dialog");
      assert.ok(!existsSync(join(root, "renamed", "Note.md")));
      await waitFor(async () => !(await rowShown(app, "renamed/Note.md")), 20000, "the row to go");
      await waitFor(async () => (await docName(app)) === null, 20000, "the page without a note");
      assert.equal(await app.session.execute("return location.hash"), "#/docs");
    }],

    ["names that point outside the vault are refused and change nothing", async (app) => {
      const before = readdirSync(parent).sort();
      for (const name of ["../escape", join(parent, "absolute"), "C:\\escape", "a/../../escape"]) {
        await openContextMenu(app, "[data-testid=file-tree]");
        await chooseMenuItem(app, "新增文件...");
        await submitName(app, name);
        await waitFor(async () => /参数不合法/.test((await dialogText(app, "tree-name-dialog")) ?? ""), 20000, `the refusal of ${name}`);
        await pressEscape(app);
        await waitFor(async () => !(await dialogText(app, "tree-name-dialog")), 20000, `the dialog to close after ${name}`);
      }
      assert.deepEqual(readdirSync(parent).sort(), before);
      assert.ok(!existsSync(join(dirname(root), "escape.md")));
    }],
  ],
};
