// Starts pdf.js's worker as soon as the page is parsed, while the page's module is still loading:
// the worker's script is large, and the viewer hands the running worker to pdf.js instead of
// starting one only when the document is opened.
(() => {
  "use strict";
  try {
    const url = new URL("./pdf.worker.min.mjs", document.baseURI);
    Object.defineProperty(window, "__BRENLO_PDF_WORKER__", { value: new Worker(url, { type: "module" }), enumerable: false });
  } catch {
    // Without module workers the page says so; nothing starts here.
  }
})();
