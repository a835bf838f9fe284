// The note tree of a remote repository against the service's double: a new note is only pending
// (badge and tooltip), opens empty, and its first save writes it to the service and clears the
// badge; a second name differing only by case is refused; remote nodes offer only open or create.
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import { waitFor } from "../lib/app.mjs";
import { chooseMenuItem, dialogText, openContextMenu, openFolder, pressEscape, rowSelector, shownDialogText, submitName, waitForDialogClosed, waitForRow } from "../lib/file_tree.mjs";
import { clickWhenEnabled, focusInside, waitForText } from "../lib/page.mjs";
import { onlineConfig, RemoteDouble, writableProjectReplies } from "../lib/remote_double.mjs";

const CONTROL = "\uE009";

let service;

const rowInfo = (app, relPath) => app.session.execute(
  "const row = document.querySelector(arguments[0]); return row ? { text: row.textContent, title: row.title } : null;",
  rowSelector(relPath));

export default {
  name: "file tree on a remote repository",
  options: async ({ buildDir }) => {
    service = await RemoteDouble.start(buildDir, { replies: writableProjectReplies(["notes/r.md"]) });
    return { config: onlineConfig(service) };
  },
  after: async () => service?.stop(),
  tests: [
    ["remote files offer only open, remote folders only new file", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = '#/docs'");
      await openFolder(app, "notes", "notes/r.md");
      assert.deepEqual(await openContextMenu(app, rowSelector("notes/r.md")), ["打开文件"]);
      await pressEscape(app);
      assert.deepEqual(await openContextMenu(app, rowSelector("notes")), ["新增文件..."]);
      await pressEscape(app);
    }],

    ["a new note is pending, opens empty, and its first save writes it and clears the badge", async (app) => {
      await openContextMenu(app, "[data-testid=file-tree]");
      await chooseMenuItem(app, "新增文件...");
      assert.match(await shownDialogText(app, "tree-name-dialog"), /（资料根目录）/);
      await submitName(app, "sub/Note");
      await waitForDialogClosed(app, "tree-name-dialog");
      await waitForText(app, "已新增 sub/Note.md（内容为空，保存后写入远端）");
      await waitForRow(app, "sub/Note.md");
      const pending = { text: "Note.md（未保存）", title: "sub/Note.md（未保存，保存后写入远端）" };
      let shown;
      await waitFor(async () => isDeepStrictEqual(shown = await rowInfo(app, "sub/Note.md"), pending), 20000, "the pending row")
        .catch(() => assert.deepEqual(shown, pending));
      assert.equal((await service.requests()).filter((request) => request.method === "PATCH").length, 0);

      await app.session.click(await app.session.find(rowSelector("sub/Note.md")));
      await waitFor(() => app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent === 'Note.md'"), 20000, "the pending note open");
      await clickWhenEnabled(app, "[data-mode=source]");
      await waitFor(() => app.session.find(".cm-content").catch(() => null), 20000, "the source editor");
      assert.equal(await app.session.execute("return document.querySelector('.cm-content').textContent"), "");

      // From now on the service lists the note. (The replies are replaced in place: a refresh of
      // the listing meanwhile must not meet a service that answers nothing.)
      await service.program(writableProjectReplies(["notes/r.md", "sub/Note.md"]));
      await focusInside(app, ".cm-content");
      await app.session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [
        { type: "keyDown", value: "x" }, { type: "keyUp", value: "x" },
        { type: "keyDown", value: CONTROL }, { type: "keyDown", value: "s" }, { type: "keyUp", value: "s" }, { type: "keyUp", value: CONTROL },
      ] }] });
      await waitFor(async () => (await service.requests()).some((request) => request.method === "PATCH"), 20000, "the PATCH of the note");
      const patch = (await service.requests()).find((request) => request.method === "PATCH");
      assert.deepEqual(JSON.parse(patch.body), { path: "sub/Note.md", content: "x" });
      await waitFor(async () => (await rowInfo(app, "sub/Note.md"))?.text === "Note.md", 20000, "the badge to go");
    }],

    ["a second name differing only by case is refused", async (app) => {
      await openContextMenu(app, "[data-testid=file-tree]");
      await chooseMenuItem(app, "新增文件...");
      await submitName(app, "SUB/note.MD");
      await waitFor(async () => (await dialogText(app, "tree-name-dialog"))?.includes("已存在同名文件"), 20000, "the refusal");
      await pressEscape(app);
      await waitForDialogClosed(app, "tree-name-dialog");
      assert.equal(await app.session.execute("return document.querySelectorAll('[role=treeitem][data-rel-path=\"SUB/note.MD\"]').length"), 0);
    }],
  ],
};
