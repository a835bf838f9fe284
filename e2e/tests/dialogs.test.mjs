// The native file dialog in the real window: a path typed into the GTK chooser comes back to the
// page and may then be read though it lies outside every repository; a cancelled dialog answers
// null and grants nothing.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { cancelChooser, choosePath, focusDialog } from "../lib/gtk_dialog.mjs";

const OUTSIDE = "参数不合法：路径不在当前仓库目录内，或未经用户显式选择";

// Opens "打开文档" from the page, lets `answer` work the dialog, and resolves to the page's reply.
async function pickDocument(app, answer) {
  const reply = await app.invokeLater("pick_document_file");
  await answer(await focusDialog("打开文档"));
  return reply();
}

function withOutsideFolder(run) {
  const folder = mkdtempSync("/tmp/brenlo-e2e-dialog-");
  return run(folder).finally(() => rmSync(folder, { recursive: true, force: true }));
}

export default {
  name: "file dialogs",
  tests: [
    ["a path typed into the chooser comes back and may then be read", (app) => withOutsideFolder(async (folder) => {
      await app.inWindow("main");
      const file = join(folder, "picked.md");
      writeFileSync(file, "# 选中的笔记\n");
      assert.deepEqual(await app.invoke("read_document", { path: file }), { ok: false, error: OUTSIDE });

      const reply = await pickDocument(app, (dialog) => choosePath(dialog, file));
      assert.deepEqual(reply, { ok: true, value: file });

      const read = await app.invoke("read_document", { path: file });
      assert.equal(read.ok, true, read.error);
      assert.equal(read.value.content, "# 选中的笔记\n");
    })],

    ["a cancelled chooser answers null and grants nothing", (app) => withOutsideFolder(async (folder) => {
      await app.inWindow("main");
      const file = join(folder, "other.md");
      writeFileSync(file, "x");
      const reply = await pickDocument(app, cancelChooser);
      assert.deepEqual(reply, { ok: true, value: null });
      assert.deepEqual(await app.invoke("read_document", { path: file }), { ok: false, error: OUTSIDE });
    })],
  ],
};
