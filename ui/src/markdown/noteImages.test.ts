import { afterEach, describe, expect, it, vi } from "vitest";
import { noteImageSource, showAltTextInstead, showAltTextOfFailedImages } from "./noteImages";
import { sliceNote } from "./noteSlices";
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
    ["data:image/png;base64,AAAA", beside, "/dataapi/inline-image/data%3Aimage%2Fpng%3Bbase64%2CAAAA"],
    [" DATA:image/gif,GIF89a", { notePath: null }, "/dataapi/inline-image/DATA%3Aimage%2Fgif%2CGIF89a"],
    ["data:image/png;base64,AAAA", undefined, "/dataapi/inline-image/data%3Aimage%2Fpng%3Bbase64%2CAAAA"],
    ["img/d.png", undefined, "img/d.png"],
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

  it("leaves addresses as written without a base, but for data: pictures", () => {
    expect(images(renderMarkdownHtml("![a](img/a.png)"))).toEqual([["img/a.png", "image-alone"]]);
    expect(images(renderMarkdownHtml("![a](data:image/png;base64,AAAA)"))).toEqual([["/dataapi/inline-image/data%3Aimage%2Fpng%3Bbase64%2CAAAA", "image-alone"]]);
  });
});

describe("pictures of a note's own HTML", () => {
  const drawn = (html: string) => {
    const body = document.createElement("div");
    body.innerHTML = html;
    return [...body.querySelectorAll("img, .image-unavailable")].map((element) =>
      element instanceof HTMLImageElement
        ? [element.getAttribute("src"), element.getAttribute("width"), element.getAttribute("srcset")]
        : ["unavailable", element.textContent],
    );
  };
  const inRepository = (markdown: string) => drawn(renderMarkdownHtml(markdown, beside));

  it.each([
    ['<img src="img/x.png" width="40">', [["/dataapi/image/projects/alpha/img/x.png", "40", null]]],
    ['<img src="./img/x.png" height="9">', [["/dataapi/image/projects/alpha/img/x.png", null, null]]],
    ['<p align="center">\n  <img src="img/x.png" width="120" alt="logo">\n</p>', [["/dataapi/image/projects/alpha/img/x.png", "120", null]]],
    ['Inline <img src="../shared/s.png"> too', [["/dataapi/image/projects/shared/s.png", null, null]]],
    ['<img src="data:image/png;base64,AAAA">', [["/dataapi/inline-image/data%3Aimage%2Fpng%3Bbase64%2CAAAA", null, null]]],
    ['<img src="https://x.org/a.png" srcset="big.png 2x">', [["https://x.org/a.png", null, null]]],
    ['<img src="../../../out.png" alt="outside">', [["unavailable", "outside"]]],
    ['<picture><source srcset="data:image/png;base64,AAAA"><img src="img/x.png"></picture>', [["/dataapi/image/projects/alpha/img/x.png", null, null]]],
  ])("%s is drawn as its Markdown twin would be", (markdown, expected) => {
    expect(inRepository(markdown)).toEqual(expected);
  });

  it("draws the same picture beside its Markdown twin, in a sliced note too", () => {
    const note = '![m](img/x.png) <img src="img/x.png" width="40">';
    const route = "/dataapi/image/projects/alpha/img/x.png";
    expect(inRepository(note).map(([src]) => src)).toEqual([route, route]);
    const sliced = sliceNote(note, beside).map((slice) => slice.html()).join("");
    expect(drawn(sliced).map(([src]) => src)).toEqual([route, route]);
  });

  it("draws an SVG written in the note as a picture of itself, through the inline image route", () => {
    const [picture] = drawn(renderMarkdownHtml('<svg width="10" height="10"><title>Dot</title><circle r="4"/></svg>', beside));
    const address = String(picture[0]);
    expect(address.startsWith("/dataapi/inline-image/")).toBe(true);
    const svg = decodeURIComponent(decodeURIComponent(address.slice("/dataapi/inline-image/".length)));
    expect(svg).toMatch(/^data:image\/svg\+xml;charset=utf-8,<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    expect(svg).toContain('<circle r="4"');
    const body = document.createElement("div");
    body.innerHTML = renderMarkdownHtml('<svg width="10" height="10"><title>Dot</title><circle r="4"/></svg>', beside);
    expect(body.querySelector("svg")).toBeNull();
    expect(body.querySelector("img")!.alt).toBe("Dot");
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

describe("an image the route refuses", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  // Fails the image of `src` with the route answering `status` and `text` when asked again.
  async function failedImage(src: string, status: number, text: string): Promise<{ standIn: HTMLElement; asked: string[] }> {
    const asked: string[] = [];
    vi.stubGlobal("fetch", async (url: URL) => {
      asked.push(url.pathname);
      return new Response(text, { status });
    });
    const root = document.createElement("div");
    const image = document.createElement("img");
    image.alt = "<b>bomb</b>";
    image.src = src;
    root.append(image);
    await showAltTextInstead(image);
    return { standIn: root.querySelector<HTMLElement>(".image-unavailable")!, asked };
  }

  it.each([
    ["too-many-pixels", "图片未显示：像素过多"],
    ["too-complex", "图片未显示：绘制过于复杂"],
    ["too-large", "图片未显示：文件过大"],
    ["unreadable", "图片未显示：无法识别的图片"],
  ])("shows the alt text as text with the reason for %s", async (code, reason) => {
    const { standIn, asked } = await failedImage("/dataapi/image/a%20b.svg", 422, code);
    expect(asked).toEqual(["/dataapi/image/a%20b.svg"]);
    expect(standIn.querySelector(".image-refusal")?.textContent).toBe(reason);
    expect(standIn.firstChild?.textContent).toBe("<b>bomb</b>");
    expect(standIn.querySelector("b")).toBeNull();
  });

  it.each([
    ["another failure", "/dataapi/image/gone.png", 404, "内部错误：读取图片失败（gone.png）：不是文件"],
    ["an unknown code", "/dataapi/image/odd.png", 422, "<i>odd</i>"],
    ["an address off the route", "https://example.org/a.png", 422, "too-complex"],
  ])("shows the alt text alone for %s", async (_name, src, status, text) => {
    const { standIn } = await failedImage(src, status, text);
    expect(standIn.outerHTML).toBe('<span class="image-unavailable">&lt;b&gt;bomb&lt;/b&gt;</span>');
  });
});
