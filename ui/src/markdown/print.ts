// Printing a rendered note: the note goes into a print-only element beside the app, the print
// style sheet hides everything else, and the platform's print dialog does the rest (its "Print to
// File" gives a PDF).
import "./print.css";

/** How long the print element may stay when the page never reports the end of printing. */
const PRINT_ROOT_LIFETIME_MS = 60_000;

/**
 * Prints `title` above `bodyHtml`. The caller passes HTML that is already sanitised (a rendered
 * view's content or `renderMarkdownHtml` output); the title is shown as text. The print element
 * is removed after printing ends ("afterprint") or after 60 s, whichever comes first.
 */
export function printMarkdown(title: string, bodyHtml: string): void {
  const root = document.createElement("div");
  root.className = "markdown-print-root";
  const heading = document.createElement("h1");
  heading.className = "markdown-print-title";
  heading.textContent = title;
  const body = document.createElement("div");
  body.className = "markdown-print-body markdown-body";
  body.innerHTML = bodyHtml;
  root.append(heading, body);
  document.body.appendChild(root);

  const remove = () => {
    clearTimeout(timer);
    window.removeEventListener("afterprint", remove);
    root.remove();
  };
  const timer = setTimeout(remove, PRINT_ROOT_LIFETIME_MS);
  window.addEventListener("afterprint", remove);
  window.print();
}
