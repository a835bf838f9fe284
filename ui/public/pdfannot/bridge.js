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

  // The first bytes of the page's own document are asked for at once: the back end fetches the
  // document from the service while the page's module loads and its PDF worker starts, and answers
  // each range as soon as its bytes have arrived. The first request for the head takes this reply;
  // a retry asks anew.
  const HEAD_BYTES = 1048576;
  let prefetchedHead = pageDocId ? pdfRange(pageDocId, 0, HEAD_BYTES) : null;
  if (prefetchedHead) prefetchedHead.catch(() => {});

  function pdfHead(id) {
    const docId = String(id || pageDocId);
    const early = docId === pageDocId ? prefetchedHead : null;
    prefetchedHead = null;
    return early || pdfRange(docId, 0, HEAD_BYTES);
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
    pdfRange,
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
