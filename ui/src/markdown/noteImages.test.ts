import { describe, expect, it } from "vitest";
import { noteImageSource, showAltTextOfFailedImages } from "./noteImages";
import { renderMarkdownHtml } from "./render";

const beside = { notePath: "projects/alpha/plan.md" };

describe("noteImageSource", () => {
  it.each([
    ["img/d.png", beside, "/dataapi/image/projects/alpha/img/d.png"],
    ["./img/d.png", beside, "/dataapi/image/projects/alpha/img/d.png"],
    ["../shared/s.png", beside, "/dataapi/image/projects/shared/s.png"],
    ["/top.png", beside, "/dataapi/image/top.png"],
    ["img/d.png?v=2#x", beside, "/dataapi/image/projects/alpha/img/d.png"],
    ["%E5%9B%BE/my%20pic.png", beside, "/dataapi/image/projects/alpha/%E5%9B%BE/my%20pic.png"],
    ["a%2Fb.png", beside, "/dataapi/image/projects/alpha/a/b.png"],
    ["img\\d.png", beside, "/dataapi/image/projects/alpha/img/d.png"],
    ["top.png", { notePath: "note.md" }, "/dataapi/image/top.png"],
    ["../../x.png", beside, "/dataapi/image/x.png"],
    ["../../../x.png", beside, null],
    ["/../x.png", beside, null],
    ["..", { notePath: "note.md" }, null],
    ["", beside, null],
    ["img/d.png", { notePath: null }, null],
    ["https://example.com/a.png", beside, "https://example.com/a.png"],
    ["HTTP://example.com/a.png", { notePath: null }, "HTTP://example.com/a.png"],
    ["data:image/png;base64,AAAA", beside, "data:image/png;base64,AAAA"],
    ["//host/a.png", beside, "//host/a.png"],
  ])("%s in %o is drawn from %s", (src, base, expected) => {
    expect(noteImageSource(src, base)).toBe(expected);
  });
});

describe("rendered images", () => {
  const images = (html: string) => {
    const body = document.createElement("div");
    body.innerHTML = html;
    return [...body.querySelectorAll("img, .image-unavailable")].map((element) =>
      element instanceof HTMLImageElement ? [element.getAttribute("src"), element.className] : ["unavailable", element.textContent],
    );
  };

  it("resolves addresses against the note and marks only an image alone in its paragraph", () => {
    const html = renderMarkdownHtml("Text ![a](img/a.png) inline.\n\n![b](/b.png)\n\n[![c](c.svg)](https://x.org) ![d](https://x.org/d.png)", beside);
    expect(images(html)).toEqual([
      ["/dataapi/image/projects/alpha/img/a.png", ""],
      ["/dataapi/image/b.png", "image-alone"],
      ["/dataapi/image/projects/alpha/c.svg", ""],
      ["https://x.org/d.png", ""],
    ]);
  });

  it("shows the alt text of an image outside the repository and asks for nothing", () => {
    expect(images(renderMarkdownHtml("See ![the *outside*](../../../x.png) here", beside))).toEqual([["unavailable", "the outside"]]);
    expect(images(renderMarkdownHtml("![<b>](x.png)", { notePath: null }))).toEqual([["unavailable", "<b>"]]);
  });

  it("leaves addresses as written without a base", () => {
    expect(images(renderMarkdownHtml("![a](img/a.png)"))).toEqual([["img/a.png", "image-alone"]]);
  });
});

describe("showAltTextOfFailedImages", () => {
  it("shows the alt text of an image that fails to load, once, and keeps the image hidden in place", () => {
    const root = document.createElement("div");
    root.innerHTML = '<p>Text <img alt="a picture" src="/dataapi/image/gone.png"> more</p>';
    const stop = showAltTextOfFailedImages(root);
    const image = root.querySelector("img")!;
    image.dispatchEvent(new Event("error"));
    image.dispatchEvent(new Event("error"));
    expect(root.querySelector("p")!.innerHTML).toBe(
      'Text <img alt="a picture" src="/dataapi/image/gone.png" class="image-failed"><span class="image-unavailable">a picture</span> more',
    );
    stop();
  });
});
