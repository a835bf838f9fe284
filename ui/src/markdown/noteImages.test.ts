import { afterEach, describe, expect, it, vi } from "vitest";
import { noteImageSource, showAltTextInstead, showAltTextOfFailedImages } from "./noteImages";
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
