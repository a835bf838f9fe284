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

  // The document's bytes come from the program's own origin as binary replies: the whole of it,
  // or the byte ranges [begin, end) the PDF reader asks for.
  const documentUrl = (docId) => `/dataapi/document/${encodeURIComponent(docId)}`;

  async function loadWholePdf(docId) {
    const response = await fetch(documentUrl(docId));
    if (!response.ok) throw new Error((await response.text()) || `HTTP ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  const pdfRange = (id, begin, end) =>
    fetch(documentUrl(String(id || pageDocId)), { headers: { Range: `bytes=${begin}-${end - 1}` }, cache: "no-store" });

  // The page's own document is asked for at once, in the pieces its PDF reader asks for (the
  // viewer's range unit): the back end answers each piece as soon as the download from the service
  // holds it, so the document crosses into the page while it downloads and while the page's module
  // loads. The first opening takes the early replies; a later one (a retry) asks anew.
  const PIECE_BYTES = 1048576;
  const early = new Map();
  const pieceKey = (begin, end) => `${begin}-${end}`;

  // A body is read as soon as it comes: the engine hands a reply's bytes over only as the page
  // reads them, which would leave the transfer until the reader asks.
  const readNow = async (response) =>
    new Response(await response.arrayBuffer(), { status: response.status, statusText: response.statusText, headers: response.headers });

  function askEarly(begin, end) {
    const reply = pdfRange(pageDocId, begin, end).then(readNow);
    reply.catch(() => {});
    early.set(pieceKey(begin, end), reply);
    return reply;
  }

  // Once the head tells the document's length, every other piece is asked for.
  function askWholeDocument() {
    askEarly(0, PIECE_BYTES).then((head) => {
      const length = Number(/^bytes \d+-\d+\/(\d+)$/.exec(head.headers.get("Content-Range") || "")?.[1]);
      for (let begin = PIECE_BYTES; head.status === 206 && begin < length; begin += PIECE_BYTES) {
        askEarly(begin, Math.min(begin + PIECE_BYTES, length));
      }
    }, () => {});
  }
  if (pageDocId) askWholeDocument();

  function takeEarly(docId, begin, end) {
    const key = pieceKey(begin, end);
    const reply = docId === pageDocId ? early.get(key) : undefined;
    early.delete(key);
    return reply;
  }

  const pdfPiece = (id, begin, end) => {
    const docId = String(id || pageDocId);
    return takeEarly(docId, begin, end) || pdfRange(docId, begin, end);
  };
  function pdfHead(id) {
    const docId = String(id || pageDocId);
    const head = takeEarly(docId, 0, PIECE_BYTES);
    if (!head) early.clear();
    return head || pdfRange(docId, 0, PIECE_BYTES);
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
    loadPdfBytes: (id) => loadWholePdf(String(id || pageDocId)),
    pdfHead,
    pdfRange: pdfPiece,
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
