import { describe, expect, it } from "vitest";
import { renderAnswerHtml } from "./answer";

/** The answer as a DOM fragment. */
function shown(markdown: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = renderAnswerHtml(markdown);
  return root;
}

const links = (root: HTMLElement) =>
  [...root.querySelectorAll("a")].map((link) => [link.textContent, link.getAttribute("href"), link.className, link.getAttribute("target")]);

describe("an AI answer", () => {
  it.each([
    ["a web image", "![the chart](https://host/?d=secret)", [["the chart", "https://host/?d=secret", "external-link", "_blank"]]],
    ["a web image without alt text", "![](https://host/x.png)", [["https://host/x.png", "https://host/x.png", "external-link", "_blank"]]],
    ["a local image", "![local](img/a.png)", [["local", "img/a.png", "internal-link", null]]],
    ["an image inside a link", "[![badge](https://host/b.svg)](https://example.org)", [["badge", "https://example.org", "external-link", "_blank"]]],
    ["an image in raw HTML", '<img src="https://host/c.png" alt="raw">', [["raw", "https://host/c.png", "external-link", "_blank"]]],
  ])("shows %s as a link with its alt text", (_case, markdown, expected) => {
    const root = shown(markdown);
    expect(root.querySelector("img")).toBeNull();
    expect(links(root)).toEqual(expected);
  });

  it("holds nothing that loads an address when shown", () => {
    const root = shown(
      [
        '<picture><source srcset="https://host/a.png"></picture><video src="https://host/v.mp4" poster="https://host/p.png"></video>',
        '<audio src="https://host/a.mp3"></audio><input type="image" src="https://host/i.png">',
        '<svg><image href="https://host/s.png"/><filter><feImage href="https://host/f.png"/></filter></svg>',
        '<div style="background:url(https://host/d.png)">d</div><table background="https://host/t.png"><tr><td>t</td></tr></table>',
        "<style>body{background:url(https://host/s.png)}</style>",
      ].join("\n\n"),
    );
    expect(root.innerHTML).not.toContain("host/");
    expect(root.textContent).toContain("d");
  });

  it("keeps what an answer shows as Markdown", () => {
    const root = shown("## Steps\n\n1. **one** `code`\n\n| a |\n| -: |\n| 1 |\n\nSee [1] and [the note](notes/a.md).");
    expect(root.querySelector("h2")?.id).toBe("user-content-steps");
    expect(root.querySelector("ol strong")?.textContent).toBe("one");
    expect(root.querySelector("td")?.getAttribute("style")).toBe("text-align:right");
    expect(links(root)).toEqual([["the note", "notes/a.md", "internal-link", null]]);
  });
});
