// The PDF the program prints to under automation (BRENLO_AUTOMATION_PRINT_PDF): written in pieces
// while the page prints, complete once its trailer's end-of-file mark has been written.
import { existsSync, readFileSync } from "node:fs";
import { waitFor } from "./app.mjs";

const isComplete = (path) => existsSync(path) && readFileSync(path).subarray(-1024).includes("%%EOF");

// Waits until the printed file at `path` is complete.
export const waitForPrintedPdf = (path) => waitFor(() => isComplete(path), 30000, `the printed PDF ${path}`);
