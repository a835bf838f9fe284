// PDF annotation windows in the real window, against the remote service's double: one window per
// document, a rendered PDF with selectable text whose bytes are exactly the service's, a highlight
// over two lines, an ink stroke and a note; closing saves at once; reopening restores; export and a
// refused import; the main window's theme reaches the open window; text from notes and files
// stays text.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { choosePath, focusDialog } from "../lib/gtk_dialog.mjs";
import { click } from "../lib/page.mjs";
import { makePdf } from "../lib/pdf_fixture.mjs";
import { RemoteDouble } from "../lib/remote_double.mjs";

const PROJECT = "p1";
const BASE = `/api/v1/projects/${PROJECT}/shared-files`;
const LABEL = "pdfannot-42";
const NAME = "报告.pdf";
const HOSTILE_NOTE = "<img src=x onerror=window.__injected=1>";
// Larger than the pieces a page without shared memory downloads its document in.
const PDF = makePdf({ pages: 3, lines: (page) => [`First line of page ${page}`, `Second line of page ${page}`], padBytes: 800000 });
const HEAD_DIGEST = createHash("sha256").update(PDF.subarray(0, 1048576)).digest("hex");

let service;
let folder;

const ROW = {
  id: 42, doc_name: NAME, doc_filename: NAME, doc_guid: "g", upload_user: "u", doc_tags: "", category: "", description: "",
  fileSize: PDF.length, reserve1: null, savetime: 0, is_deleted: 0, savetime2: "",
};

const saves = async () => (await service.requests()).filter((request) => request.path === "/dataapi/saveannot").map((request) => JSON.parse(request.body));
const exec = (app, script, ...args) => app.session.execute(script, ...args);
// A window with nothing left to save closes at once, before the result of a script that clicked
// in it could come back.
const clickClose = (app) => app.executeClosing("document.getElementById('win-close').click()");

async function openAnnotationWindow(app, { rendered = true } = {}) {
  await app.inWindow("main");
  await exec(app, "location.hash = '#/share'");
  await waitFor(() => exec(app, "return Boolean(document.querySelector('.share-annotate'))"), 20000, "the annotate button");
  await exec(app, "document.querySelector('.share-annotate').click()");
  await app.inWindow(LABEL);
  if (!rendered) return;
  await waitFor(() => exec(app, "return document.querySelectorAll('.textLayer span').length > 0 && !document.getElementById('import').disabled"), 30000, "the rendered first page");
}

// Pointer actions in the page's coordinates (CSS pixels of the viewport).
async function pointer(app, steps) {
  const actions = steps.flatMap(([type, x, y]) =>
    type === "move" ? [{ type: "pointerMove", x: Math.round(x), y: Math.round(y), duration: 0, origin: "viewport" }] : [{ type, button: 0 }]);
  await app.session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  await app.session.call("DELETE", "/actions");
}

async function waitForClosedWindow(app) {
  await waitFor(async () => !(await app.session.handles().then(async (handles) => {
    for (const handle of handles) {
      await app.session.switchTo(handle);
      if (await exec(app, "return window.__BRENLO__ ? window.__BRENLO__.window.label : null").catch(() => null) === LABEL) return true;
    }
    return false;
  })), 15000, "the window to close");
}

const pageBox = (app, page) => exec(app, "const box = document.querySelector(`.page[data-page='${arguments[0]}']`).getBoundingClientRect(); return { left: box.left, top: box.top };", page);

export default {
  name: "PDF annotations",
  windowManager: true,
  options: async ({ buildDir }) => {
    folder = mkdtempSync("/tmp/brenlo-e2e-annot-");
    service = await RemoteDouble.start(buildDir, {
      replies: [
        { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
        { method: "POST", path: `${BASE}/query`, body: { draw: 1, recordsTotal: 1, recordsFiltered: 1, data: [ROW], error: null } },
        { method: "GET", path: `${BASE}/document`, body: PDF.toString("latin1"), content_type: "application/pdf" },
        { method: "POST", path: "/dataapi/pdfannot", body: "" },
        { method: "POST", path: "/dataapi/saveannot", body: { code: 200, msg: "ok" } },
      ],
    });
    return { config: { mode: "online", remote: { base_url: service.url, project_id: PROJECT, token: "tok", timeout_ms: 10000, verify_tls: true } } };
  },
  after: async () => {
    await service?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  },
  tests: [
    ["one window per document, its PDF rendered with selectable text", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await openAnnotationWindow(app);
      assert.equal(await exec(app, "return document.title"), "PDF.js 查看器");
      assert.equal(await exec(app, "return document.getElementById('page-count').textContent"), "3");
      assert.match(await exec(app, "return document.querySelector('.page[data-page=\"1\"] .textLayer').textContent"), /First line of page 1/);
      // The page takes its document through the bridge, in shared memory; asked anew, it is exactly the service's.
      const seen = await app.session.executeAsync(`const done = arguments[0];
        window.__BRENLO_PDF_TRANSPORT__.loadPdfBytes("42")
          .then((bytes) => crypto.subtle.digest("SHA-256", bytes))
          .then((digest) => done([...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("")), (error) => done(String(error)));`);
      assert.equal(seen, createHash("sha256").update(PDF).digest("hex"));
      // Asked again, the document's window comes forward instead of a second one opening (the
      // window list is read by label: the splash may still be closing meanwhile).
      await app.inWindow("main");
      const annotationWindows = async () => (await app.invoke("window|get_all_windows")).value.filter((label) => label.startsWith("pdfannot-"));
      assert.deepEqual(await annotationWindows(), [LABEL]);
      await exec(app, "document.querySelector('.share-annotate').click()");
      await app.inWindow(LABEL);
      await app.inWindow("main");
      assert.deepEqual(await annotationWindows(), [LABEL]);
    }],

    ["a highlight over two lines, an ink stroke and a note; a hostile note stays text", async (app) => {
      await app.inWindow(LABEL);
      await exec(app, `const spans = [...document.querySelectorAll('.page[data-page="1"] .textLayer span')];
        const first = spans.find((span) => span.textContent.startsWith('First'));
        const second = spans.find((span) => span.textContent.startsWith('Second'));
        const range = document.createRange();
        range.setStart(first.firstChild, 0);
        range.setEnd(second.firstChild, 6);
        const selection = getSelection(); selection.removeAllRanges(); selection.addRange(range);
        document.getElementById('viewer').dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));`);
      await waitFor(() => exec(app, "return !document.getElementById('selection-toolbar').hidden"), 10000, "the selection toolbar");
      await exec(app, "document.querySelector('#selection-toolbar [data-mark=highlight]').click()");
      const highlight = await waitFor(async () => {
        const marks = await exec(app, "return [...document.querySelectorAll('.annot-highlight')].map((mark) => mark.dataset.annotId)");
        return marks.length > 0 ? marks : null;
      }, 10000, "the highlight");
      assert.equal(highlight.length, 2);
      assert.equal(new Set(highlight).size, 1);

      await exec(app, "document.querySelector('[data-tool=ink]').click()");
      const box = await pageBox(app, 1);
      await pointer(app, [["move", box.left + 100, box.top + 400], ["pointerDown"], ["move", box.left + 160, box.top + 430], ["move", box.left + 220, box.top + 470], ["pointerUp"]]);
      await waitFor(() => exec(app, "return document.querySelectorAll('.annot-ink').length === 1"), 10000, "the ink stroke");
      // A click without movement draws nothing.
      await pointer(app, [["move", box.left + 300, box.top + 500], ["pointerDown"], ["pointerUp"]]);

      await exec(app, "document.querySelector('[data-tool=note]').click()");
      await pointer(app, [["move", box.left + 300, box.top + 300], ["pointerDown"], ["pointerUp"]]);
      await waitFor(() => exec(app, "return !document.getElementById('note-editor').hidden"), 10000, "the note editor");
      await exec(app, "document.querySelector('#note-editor textarea').value = arguments[0]; document.querySelector('#note-editor [data-action=save]').click()", HOSTILE_NOTE);
      await waitFor(() => exec(app, "return document.querySelectorAll('.annot-note').length === 1"), 10000, "the note marker");
      assert.equal(await exec(app, "return document.getElementById('list-count').textContent"), "共 3 条批注");
      assert.ok((await exec(app, "return document.getElementById('list-items').textContent")).includes("<img src=x"));
      assert.equal(await exec(app, "return document.querySelectorAll('#list-items img, .annot-layer img, #toasts img').length"), 0);
      assert.equal(await exec(app, "return window.__injected === undefined"), true);
      await exec(app, "document.querySelector('[data-tool=select]').click()");
    }],

    ["export writes <name>.notes.json and another PDF's notes are refused", async (app) => {
      await app.inWindow(LABEL);
      const target = join(folder, `${NAME}.notes.json`);
      await exec(app, "document.getElementById('export').click()");
      await choosePath(await focusDialog("保存文件"), target);
      await waitFor(() => { try { return JSON.parse(readFileSync(target, "utf8")); } catch { return null; } }, 15000, "the exported file");
      const exported = JSON.parse(readFileSync(target, "utf8"));
      assert.deepEqual(Object.keys(exported), ["version", "pdf", "lastModified", "exportedAt", "annotations"]);
      assert.deepEqual([exported.pdf.name, exported.pdf.size, exported.pdf.pageCount], [NAME, PDF.length, 3]);
      assert.equal(exported.annotations.length, 3);

      const other = JSON.stringify({ version: 1, pdf: { name: "<b>别的</b>.pdf", size: 9, pageCount: 3 }, annotations: [] });
      await exec(app, `const input = document.getElementById('import-file');
        const transfer = new DataTransfer(); transfer.items.add(new File([arguments[0]], 'other.notes.json', { type: 'application/json' }));
        input.files = transfer.files; input.dispatchEvent(new Event('change'));`, other);
      await waitFor(() => exec(app, "return document.querySelector('.toast-warning')?.innerText"), 10000, "the refusal");
      assert.equal(await exec(app, "return document.querySelector('.toast-warning').innerText"),
        `导入已取消：该批注文件属于「<b>别的</b>.pdf」，当前打开的是「${NAME}」。\n原因：文件名或文件大小不一致`);
      assert.equal(await exec(app, "return document.querySelectorAll('#toasts b').length"), 0);
    }],

    ["a theme change in the main window recolours the open window", async (app) => {
      await app.inWindow(LABEL);
      const before = await exec(app, "return document.documentElement.classList.contains('dark')");
      await app.inWindow("main");
      await exec(app, "location.hash = '#/settings'");
      await click(app, "界面");
      await click(app, before ? "浅色" : "深色", { selector: "button" });
      await app.inWindow(LABEL);
      await waitFor(async () => (await exec(app, "return document.documentElement.classList.contains('dark')")) !== before, 10000, "the new theme");
    }],

    ["closing right after the edits saves them, and reopening restores them", async (app) => {
      await app.inWindow(LABEL);
      const saved = (await saves()).length;
      await clickClose(app);
      await waitFor(async () => (await saves()).length > saved, 15000, "the save on close");
      await waitForClosedWindow(app);
      const [last] = (await saves()).slice(-1);
      assert.deepEqual([last.furl, last.filename], ["/dataapi/document/42", NAME]);
      const document = JSON.parse(last.annotations);
      // The document the page read is the service's, byte for byte, as far as its description tells.
      assert.deepEqual([document.pdf.size, document.pdf.sha256, document.pdf.pageCount], [PDF.length, HEAD_DIGEST, 3]);
      assert.deepEqual(document.annotations.map((record) => record.type).sort(), ["highlight", "ink", "note"]);
      const { rects } = document.annotations.find((record) => record.type === "highlight");
      assert.equal(rects.length, 2);
      assert.ok(rects.every((rect) => [rect.x, rect.y, rect.w, rect.h].every(Number.isFinite) && rect.w > 0), JSON.stringify(rects));
      assert.ok(rects[0].y < rects[1].y);

      await service.program({ method: "POST", path: "/dataapi/pdfannot", body: { annotations: document.annotations, lastModified: document.lastModified, version: 1 } });
      await openAnnotationWindow(app);
      await waitFor(() => exec(app, "return document.getElementById('list-count').textContent === '共 3 条批注'"), 15000, "the restored annotations");
      assert.equal(await exec(app, "return document.querySelectorAll('.annot-highlight').length"), 2);
      await waitFor(() => exec(app, "return document.querySelectorAll('.thumbnail canvas').length === 3"), 15000, "every thumbnail");
    }],
    ["the program hands the document to the asking annotation window alone, as a buffer the page may transfer", async (app) => {
      // Each window's receiver records what reaches it; the annotation window's own requests still go to the bridge.
      const record = `const shared = window.__BRENLO_SHARED_BYTES__;
        const bridged = shared.receive;
        window.__handed = [];
        shared.receive = (request, buffer) => (request === 9001 ? window.__handed.push(buffer) : bridged(request, buffer));`;
      const ask = `const done = arguments[0];
        window.__BRENLO__.invoke('data|send_to_page', { path: '/dataapi/document/42', request: 9001 }).then(() => done('sent'), (error) => done(String(error)));`;
      await app.inWindow("main");
      await exec(app, record);
      await app.inWindow(LABEL);
      await exec(app, record);

      assert.equal(await app.session.executeAsync(ask), "sent");
      await waitFor(() => exec(app, "return window.__handed.length === 1"), 10000, "the buffer");
      const handed = await app.session.executeAsync(`const done = arguments[0];
        const buffer = window.__handed[0];
        crypto.subtle.digest('SHA-256', buffer).then((digest) => {
          const hex = [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
          new MessageChannel().port1.postMessage(buffer, [buffer]);
          done({ hex, transferred: buffer.byteLength === 0 });
        }, (error) => done(String(error)));`);
      assert.deepEqual(handed, { hex: createHash("sha256").update(PDF).digest("hex"), transferred: true });

      // The main window may not ask: refused before anything is sent, to it or to the annotation window.
      await app.inWindow("main");
      assert.match(await app.session.executeAsync(ask), /not allowed in window "main"/);
      assert.equal(await exec(app, "return window.__handed.length"), 0);
      await app.inWindow(LABEL);
      assert.equal(await exec(app, "return window.__handed.length"), 1);
    }],

    ["a failed download shows the loading error and no pages; a retry downloads anew", async (app) => {
      await app.inWindow(LABEL);
      await clickClose(app);
      await waitForClosedWindow(app);
      await service.program({ method: "GET", path: `${BASE}/document`, status: 500, body: "boom", content_type: "text/plain" });
      await openAnnotationWindow(app, { rendered: false });
      const panel = () => exec(app, "const box = document.getElementById('placeholder'); return box.hidden ? '' : box.innerText");
      await waitFor(async () => (await panel()).includes("PDF 加载失败。"), 30000, "the loading error");
      assert.match(await panel(), /内部错误：远程请求失败（500）：boom/);
      assert.equal(await exec(app, "return document.querySelectorAll('.page').length"), 0);

      await service.program({ method: "GET", path: `${BASE}/document`, body: PDF.toString("latin1"), content_type: "application/pdf" });
      await exec(app, "[...document.querySelectorAll('#placeholder button')].find((button) => button.textContent === '重试').click()");
      await waitFor(() => exec(app, "return document.querySelectorAll('.page-canvas').length > 0 && document.getElementById('placeholder').hidden"), 30000, "the document after the retry");
    }],

    ["a page of another origin in an annotation window gets neither the shared-memory receiver nor the bridge", async (app) => {
      await app.inWindow(LABEL);
      assert.equal(await exec(app, "return typeof window.__BRENLO_SHARED_BYTES__.receive"), "function");
      await exec(app, "setTimeout(() => { location.href = 'about:blank'; }, 0)");
      await waitFor(() => exec(app, "return location.href === 'about:blank' && document.readyState === 'complete'"), 15000, "the blank page");
      assert.deepEqual(await exec(app, "return [typeof window.__BRENLO_SHARED_BYTES__, typeof window.__BRENLO__]"), ["undefined", "undefined"]);
    }],
  ],
};
