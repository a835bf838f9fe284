// The share page against the remote service's double: the list and its first request, pages and
// filters, a download through the save dialog and an upload's multipart form.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { choosePath, focusDialog } from "../lib/gtk_dialog.mjs";
import { clickWhenEnabled, pageText, waitForText } from "../lib/page.mjs";
import { RemoteDouble } from "../lib/remote_double.mjs";

const PROJECT = "p1";
const BASE = `/api/v1/projects/${PROJECT}/shared-files`;

const row = (id, name, fields = {}) => ({
  id, doc_name: name, doc_filename: name, doc_guid: `g${id}`, upload_user: "alice", doc_tags: "t", category: "Pdf 文档",
  description: `描述 ${id}`, fileSize: 1536, reserve1: null, savetime: 1769846709, is_deleted: 0, savetime2: "", ...fields,
});

const PAGE = {
  draw: 1, recordsTotal: 60, recordsFiltered: 0,
  data: [row(1, "报告.pdf"), row(2, "笔记.txt", { reserve1: " 2 MB " }), row(3, "gone.pdf", { is_deleted: 1 })],
  error: null,
};

let service;
let folder;

const requestsTo = async (path) => (await service.requests()).filter((request) => request.path === path);
const queries = async () => (await requestsTo(`${BASE}/query`)).map((request) => JSON.parse(request.body));
// A probe for waitFor: true once the newest list request has the page, size and file type given;
// until then it fails with every request so far, which a timed-out wait then shows.
const newestQueryIs = ({ page, pageSize, fileType }) => async () => {
  const sent = (await queries()).map((query) => ({ page: query.page, pageSize: query.pageSize, fileType: query.filters.fileType }));
  const newest = sent.at(-1);
  if (newest?.page === page && newest.pageSize === pageSize && newest.fileType === fileType) return true;
  throw new Error(`list requests so far: ${JSON.stringify(sent)}`);
};

async function openSharePage(app) {
  await app.waitForShownWindow(1280, 800);
  await app.inWindow("main");
  await app.session.execute("location.hash = '#/share'");
  await waitFor(() => app.session.execute("return document.querySelectorAll('tr[data-doc-id]').length === 2"), 20000, "the rows");
}

export default {
  name: "share page",
  windowManager: true,
  options: async ({ buildDir }) => {
    folder = mkdtempSync("/tmp/brenlo-e2e-share-");
    service = await RemoteDouble.start(buildDir, {
      replies: [
        { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
        { method: "POST", path: `${BASE}/query`, body: PAGE },
        { method: "GET", path: `${BASE}/tags`, body: { tagData: { pdf: 5, 报告: 3, misc: 1 } } },
        { method: "GET", path: `${BASE}/document`, body: "shared bytes", content_type: "application/octet-stream" },
        { method: "POST", path: `${BASE}/shareddoc`, body: { code: 200 } },
      ],
    });
    return { config: { mode: "online", remote: { base_url: service.url, project_id: PROJECT, token: "tok", timeout_ms: 10000, verify_tls: true } } };
  },
  after: async () => {
    await service?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  },
  tests: [
    ["lists a page of documents with the first request, then pages, sizes and filters", async (app) => {
      await openSharePage(app);
      assert.deepEqual((await queries())[0], { draw: 1, page: 1, pageSize: 25, filters: { fileType: "all" }, sort: { field: "savetime", order: "desc" } });
      const text = await pageText(app);
      assert.match(text, /共 60 条记录/);
      assert.match(text, /1\.5 KB/);
      assert.match(text, /2 MB/);
      assert.equal(await app.session.execute("return document.querySelectorAll('.share-annotate').length"), 1);

      await clickWhenEnabled(app, "nav button[aria-current=page] ~ button:not([aria-label])");
      await waitFor(newestQueryIs({ page: 2, pageSize: 25, fileType: "all" }), 15000, "page 2");
      await app.session.execute(`const select = [...document.querySelectorAll('select')].find((s) => [...s.options].some((o) => o.value === '50'));
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set; set.call(select, '50');
        select.dispatchEvent(new Event('change', { bubbles: true }));`);
      await waitFor(newestQueryIs({ page: 1, pageSize: 50, fileType: "all" }), 15000, "50 rows from page 1");
      await app.session.execute(`const select = document.querySelector('aside select');
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set; set.call(select, 'pdf');
        select.dispatchEvent(new Event('change', { bubbles: true }));`);
      await waitFor(newestQueryIs({ page: 1, pageSize: 50, fileType: "pdf" }), 15000, "the pdf filter");
    }],

    ["a click on a name saves the document through the dialog and never leaves the page", async (app) => {
      await openSharePage(app);
      const target = join(folder, "saved.pdf");
      const before = await app.session.url();
      await clickWhenEnabled(app, "tr[data-doc-id='1'] .share-doc-name");
      await choosePath(await focusDialog("保存共享文档"), target);
      const status = () => app.session.execute("return document.querySelector('[role=status]')?.textContent ?? null");
      let shown;
      await waitFor(async () => (shown = await status()) === `已保存到：${target}`, 20000, "the saved status")
        .catch(() => assert.equal(shown, `已保存到：${target}`));
      assert.equal(readFileSync(target, "utf8"), "shared bytes");
      assert.equal(await app.session.url(), before);
      await waitFor(() => app.openedUrls().some((opened) => opened.endsWith("saved.pdf")), 15000, "the saved file opened");
      assert.deepEqual((await requestsTo(`${BASE}/document`)).at(-1).query, [["docid", "1"]]);
    }],

    ["an upload sends the form with the picked file and the chosen tags", async (app) => {
      await openSharePage(app);
      const file = join(folder, "plan.docx");
      writeFileSync(file, "plan body");
      await clickWhenEnabled(app, ".share-add");
      await waitForText(app, "已有标签");
      await waitFor(() => app.session.execute("return document.querySelectorAll('.share-tag').length === 3"), 15000, "the tag cloud");
      await app.session.execute("document.querySelector('.share-tag').click(); document.querySelector('.share-tag').click()");
      const attach = await app.session.execute("return [...document.querySelectorAll('[role=dialog] button')].findIndex((b) => b.textContent === '附件')");
      await app.session.execute("[...document.querySelectorAll('[role=dialog] button')][arguments[0]].click()", attach);
      await choosePath(await focusDialog("选择要上传的文件"), file);
      await waitFor(() => app.session.execute("return document.querySelector('[role=dialog] input').value === 'plan.docx'"), 15000, "the name from the file");
      await app.session.execute("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === '保存').click()");
      await waitFor(async () => (await requestsTo(`${BASE}/shareddoc`)).length === 1, 15000, "the upload");
      const [upload] = await requestsTo(`${BASE}/shareddoc`);
      const parts = Object.fromEntries(upload.parts.map((part) => [part.name, [part.filename || "", part.content]]));
      assert.deepEqual(parts, {
        uploadFileToServer: ["plan.docx", "plan body"], doc_name: ["", "plan.docx"], category: ["", ""], doc_tags: ["", "pdf"], description: ["", ""],
      });
      await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), 15000, "the dialog to close");
    }],

  ],
};
