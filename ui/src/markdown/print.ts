// Printing a rendered note: the note goes into a print-only element beside the app, the print
// style sheet hides everything else, and the platform's print dialog does the rest (its "Print to
// File" gives a PDF).
import "./print.css";

/**
 * Prints `title` above `bodyHtml`. The caller passes HTML that is already sanitised (a rendered
 * view's content or `renderMarkdownHtml` output); the title is shown as text. The print element
 * is removed when printing ends ("afterprint"), or by the next print when the page is never told
 * the end: a print of a long note can outlast any fixed time, and losing the element on the way
 * would cut the printed note short. Until then it is hidden and costs no layout.
 */
export function printMarkdown(title: string, bodyHtml: string): void {
  document.querySelectorAll(".markdown-print-root").forEach((earlier) => earlier.remove());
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
    window.removeEventListener("afterprint", remove);
    root.remove();
  };
  window.addEventListener("afterprint", remove);
  window.print();
}
