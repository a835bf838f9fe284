// The annotation page's link to the desktop program, loaded before the page's module. When the
// page was opened with transport=desktop inside the desktop shell it installs
// window.__BRENLO_PDF_TRANSPORT__; elsewhere it installs nothing and the page uses plain requests.
(() => {
  "use strict";
  const shell = window.__BRENLO__;
  const query = new URLSearchParams(location.search);
  if (!shell || typeof shell.invoke !== "function" || query.get("transport") !== "desktop") return;

  const pageDocId = query.get("docId") || "";
  const label = shell.window && typeof shell.window.label === "string" ? shell.window.label : null;
  const FLUSHED_EVENT = "brenlo:annotations-flushed";
  const THEME_EVENT = "brenlo:theme-changed";

  // The document's bytes come one of two ways. In the desktop program's own pages its page
  // extension installs SHARED_BYTES, and the program hands the whole document over in shared
  // memory: one buffer, never copied through messages. The program reports the download's progress
  // on a channel while the document comes from the service, then sends the buffer to this window
  // alone and answers the request. Without the extension the bytes come from the program's origin
  // as binary replies (rangedDownload).
  const SHARED_BYTES = window.__BRENLO_SHARED_BYTES__;
  const sharedMemory = SHARED_BYTES !== null && typeof SHARED_BYTES === "object" && "receive" in SHARED_BYTES;
  const documentPath = (docId) => `/dataapi/document/${encodeURIComponent(docId)}`;

  // Requests for a buffer in shared memory that wait for it, by number.
  const waitingForBuffer = new Map();
  let nextRequest = 1;
  if (sharedMemory) {
    SHARED_BYTES.receive = (request, buffer) => {
      const waiting = waitingForBuffer.get(request);
      if (!waiting) return;
      waitingForBuffer.delete(request);
      if (buffer instanceof ArrayBuffer) waiting.resolve(new Uint8Array(buffer));
      else waiting.reject(new Error("文档未能经共享内存送达"));
    };
  }

  function sharedDownload(docId, report) {
    const request = nextRequest++;
    let complete = false;
    const progress = new shell.Channel(({ received, length }) => {
      if (!complete && length > 0) report(received / length);
    });
    const buffer = new Promise((resolve, reject) => {
      waitingForBuffer.set(request, { resolve, reject });
      shell.invoke("data|send_to_page", { path: documentPath(docId), request, progress }).catch((error) => {
        waitingForBuffer.delete(request);
        reject(error instanceof Error ? error : new Error(String(error)));
      });
    });
    return buffer.then((bytes) => {
      complete = true;
      report(1);
      return bytes;
    });
  }

  // The bytes as binary replies, in byte ranges of PIECE_BYTES: the first piece's reply gives the
  // document's length, the rest are then asked for, PIECES_IN_FLIGHT at a time, and each is copied
  // into place as it arrives, so the loading bar can follow the pieces (one whole reply reports
  // nothing until its end) and the page gets one buffer to hand pdf.js whole. Two replies in flight
  // cross into the page faster than one; more hold back the page's own scripts and its PDF worker,
  // which cross the same way at the same time. The back end answers a range as soon as its bytes
  // have arrived from the service, and fails it when the download fails or ends short; every reply
  // must hold exactly the bytes asked for.
  const PIECE_BYTES = 2 * 1048576;
  const PIECES_IN_FLIGHT = 2;
  const CONTENT_RANGE = /^bytes (\d+)-(\d+)\/(\d+)$/;

  async function failureOf(response) {
    const text = await response.text().catch(() => "");
    return new Error(text || `HTTP ${response.status} ${response.statusText}`.trim());
  }

  // The length of the document a part (206) for [begin, end) belongs to; throws unless the part
  // says it holds exactly those bytes (cut at the end of the document) of a document of `length`
  // bytes, when that is known.
  function partLength(response, begin, end, length) {
    const match = CONTENT_RANGE.exec(response.headers.get("Content-Range") || "");
    const [first, last, total] = match ? match.slice(1).map(Number) : [];
    if (!match || first !== begin || last !== Math.min(end, total) - 1 || (length !== undefined && total !== length)) {
      throw new Error(`文档分段与请求不符：请求第 ${begin}-${end - 1} 字节，收到 ${response.headers.get("Content-Range") || "无范围"}`);
    }
    return total;
  }

  function rangedDownload(docId, report) {
    const url = documentPath(docId);
    const aborter = new AbortController();
    const ask = (begin, end) =>
      fetch(url, { headers: { Range: `bytes=${begin}-${end - 1}` }, cache: "no-store", signal: aborter.signal });

    async function whole() {
      const head = await ask(0, PIECE_BYTES);
      if (!head.ok) throw await failureOf(head);
      if (head.status !== 206) {  // the whole document in one reply
        const bytes = new Uint8Array(await head.arrayBuffer());
        report(1);
        return bytes;
      }
      const length = partLength(head, 0, PIECE_BYTES);
      const joined = new Uint8Array(length);
      let received = 0;
      const place = async (response, begin, end) => {
        const piece = new Uint8Array(await response.arrayBuffer());
        if (piece.byteLength !== end - begin) throw new Error(`文档分段不完整：第 ${begin}-${end - 1} 字节只收到 ${piece.byteLength} 字节`);
        joined.set(piece, begin);
        received += piece.byteLength;
        report(received / length);
      };
      let next = PIECE_BYTES;
      const fetchPieces = async () => {
        while (next < length) {
          const begin = next;
          const end = Math.min(length, begin + PIECE_BYTES);
          next = end;
          const response = await ask(begin, end);
          if (!response.ok) throw await failureOf(response);
          if (response.status !== 206) throw new Error(`文档分段与请求不符：请求第 ${begin}-${end - 1} 字节，收到整份文档`);
          partLength(response, begin, end, length);
          await place(response, begin, end);
        }
      };
      const headLane = place(head, 0, Math.min(length, PIECE_BYTES)).then(fetchPieces);
      await Promise.all([headLane, ...Array.from({ length: PIECES_IN_FLIGHT - 1 }, fetchPieces)]);
      return joined;
    }

    return whole().catch((error) => {
      aborter.abort();
      throw error;
    });
  }

  // Downloads document `docId`. `bytes` is the whole document once it has come; `follow` hands a
  // listener the fraction received so far, and again as more comes.
  function downloadPdf(docId) {
    let fraction = 0;
    let listener = null;
    const report = (value) => {
      fraction = value;
      if (listener) listener(value);
    };
    const bytes = (sharedMemory ? sharedDownload : rangedDownload)(docId, report);
    bytes.catch(() => {});  // seen by whoever loads the document
    return {
      bytes,
      follow(onProgress) {
        listener = onProgress;
        onProgress(fraction);
      },
    };
  }

  // The page's own document is asked for at once, as this script runs first in the page: it
  // comes while the page's module loads and its PDF worker starts. The first load of that
  // document takes this download; a retry downloads anew.
  let earlyDownload = pageDocId ? downloadPdf(pageDocId) : null;

  function loadPdfBytes(id, onProgress) {
    const docId = String(id || pageDocId);
    const download = docId === pageDocId && earlyDownload ? earlyDownload : downloadPdf(docId);
    earlyDownload = null;
    if (onProgress) download.follow(onProgress);
    return download.bytes;
  }

  const windowCommand = (name) => {
    const controls = shell.window;
    return controls[name]();
  };

  const windowControls = Object.freeze({
    label,
    minimize: () => windowCommand("minimize"),
    toggleMaximize: () => windowCommand("toggleMaximize"),
    isMaximized: () => windowCommand("isMaximized"),
    close: () => windowCommand("close"),
    onResized: (handler) => shell.window.onResized(handler),
  });

  function onThemeChange(callback) {
    let unlisten = null;
    let ended = false;
    shell
      .listen(THEME_EVENT, (theme) => callback(theme))
      .then((stop) => {
        if (ended) stop();
        else unlisten = stop;
      })
      .catch(() => {});
    return () => {
      ended = true;
      if (unlisten) unlisten();
    };
  }

  const transport = Object.freeze({
    loadPdfBytes,
    loadAnnotations: ({ furl, filename } = {}) =>
      shell.invoke("shared_annot_load", { furl: furl || "", filename: filename || "" }),
    saveAnnotations: ({ furl, filename, annotations } = {}) =>
      shell.invoke("shared_annot_save", { furl: furl || "", filename: filename || "", annotations: annotations || "" }),
    exportAnnotations: ({ filename, content } = {}) =>
      shell.invoke("export_annotations_to_file", {
        fileName: filename || "annotations.notes.json",
        content: content || "{}",
      }),
    windowControls,
    onThemeChange,
    // Tells the main window how the save it asked for ended, so that it closes this window only then.
    reportFlush: ({ ok, message } = {}) => {
      shell.emitTo("main", FLUSHED_EVENT, { label, ok: ok === true, message: message || "" }).catch(() => {});
    },
  });
  Object.defineProperty(window, "__BRENLO_PDF_TRANSPORT__", { value: transport, enumerable: false });
})();
