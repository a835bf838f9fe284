import { describe, expect, it } from "vitest";
import { contentAttributeValue, contentId } from "./contentAttributes";
import { renderMarkdownHtml } from "./render";
import { sanitizeRenderedHtml } from "./sanitize";

describe("attribute values of content", () => {
  it.each([
    ["an id", "div", "id", "brenlo-notices", false, "user-content-brenlo-notices"],
    ["a name", "a", "name", "root", false, "user-content-root"],
    ["an id given twice", "h1", "id", "user-content-intro", false, "user-content-intro"],
    ["an empty id", "div", "id", "", false, ""],
    ["a filtered style", "div", "style", "position:fixed;color:red", false, "color:red"],
    ["a style with nothing left", "div", "style", "position:fixed", false, null],
    ["a paint server in the content", "rect", "fill", "url(#g)", true, "url(#user-content-g)"],
    ["a quoted paint server", "rect", "fill", "url( '#g' )", true, "url(#user-content-g)"],
    ["a paint server elsewhere", "rect", "fill", "url(https://host/x#g)", true, null],
    ["a filter elsewhere", "g", "filter", "URL(x.svg#f)", true, null],
    ["a plain colour", "rect", "fill", "red", true, "red"],
    ["a reuse of a content element", "use", "href", "#shape", true, "#user-content-shape"],
    ["a reuse of another file", "use", "xlink:href", "x.svg#shape", true, null],
    ["an SVG image from the web", "image", "href", "https://host/x.png", true, null],
    ["an SVG link", "a", "href", "https://example.org", true, "https://example.org"],
    ["an HTML anchor", "a", "href", "#intro", false, "#intro"],
    ["a class", "div", "class", "app", false, "app"],
  ])("of %s", (_case, tag, name, value, svg, kept) => {
    expect(contentAttributeValue(tag, name, value, svg)).toBe(kept);
  });

  it("gives each content id one prefix", () => {
    expect(contentId("intro")).toBe("user-content-intro");
    expect(contentId(contentId("intro"))).toBe("user-content-intro");
  });
});

/** The rendered note as a DOM fragment. */
function rendered(markdown: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = renderMarkdownHtml(markdown);
  return root;
}

describe("a note in its box", () => {
  it("keeps no style sheet, in HTML, SVG or MathML", () => {
    const root = rendered(
      [
        "<style>nav, aside { visibility: hidden } body::after { content: 'x' }</style>",
        "<svg><style>@import url(https://host/x.css);</style><rect/></svg>",
        "<math><style>*{display:none}</style><mi>x</mi></math>",
        "text",
      ].join("\n\n"),
    );
    expect(root.querySelector("style")).toBeNull();
    expect(root.textContent).not.toMatch(/visibility|@import|display/);
    // The SVG is drawn as a picture of itself, without its style sheet either.
    const svg = decodeURIComponent(decodeURIComponent(root.querySelector("img.inline-svg")!.getAttribute("src")!));
    expect(svg).toContain("<rect");
    expect(svg).not.toMatch(/@import|<style/);
  });

  it("names nothing the program names, and keeps its own anchors working", () => {
    const root = rendered(
      '# Intro\n\n<div id="brenlo-notices" style="display:none">x</div><a name="root">r</a><form id="f"></form>\n\n[to intro](#intro)',
    );
    expect(root.querySelector("#brenlo-notices, [name=root]")).toBeNull();
    expect(root.querySelector("#user-content-brenlo-notices")?.getAttribute("style")).toBe("display:none");
    expect(root.querySelector("[name=user-content-root]")).not.toBeNull();
    expect(root.querySelector("h1")?.id).toBe(contentId("intro"));
    expect(root.querySelector("a.anchor-link")?.getAttribute("href")).toBe("#intro");
  });

  it("fetches nothing through CSS", () => {
    const root = rendered(
      [
        '<div style="background-image:url(https://host/a);color:red">a</div>',
        '<table background="https://host/b"><tr><td background="https://host/c" style="text-align:right">c</td></tr></table>',
        '<svg><rect fill="url(https://host/d#x)" style="fill:url(https://host/e)"/><use href="https://host/f.svg#x"/></svg>',
      ].join("\n\n"),
    );
    expect(root.innerHTML).not.toContain("host/");
    expect(root.querySelector("div")?.getAttribute("style")).toBe("color:red");
    expect(root.querySelector("td")?.getAttribute("style")).toBe("text-align:right");
  });

  it("gives the same ids and styles whether a note is sanitised whole or built safe", () => {
    const note = "# Title\n\n# Intro\n\n| a | b |\n| :-: | -: |\n| 1 | 2 |";
    const built = renderMarkdownHtml(note);
    expect(built).toContain('id="user-content-title"');
    expect(sanitizeRenderedHtml(built)).toBe(built);
  });
});
