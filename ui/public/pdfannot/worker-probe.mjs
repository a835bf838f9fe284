// Loaded as a module worker at start-up: if its message arrives, the engine can run pdf.js's worker.
self.postMessage("ready");
