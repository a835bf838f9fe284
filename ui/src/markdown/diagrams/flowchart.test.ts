import { beforeAll, describe, expect, it } from "vitest";
import { renderFlowchart, withoutFlowchartCallbacks } from "./flowchart";

describe("flow chart callbacks", () => {
  it.each([
    ["after the text", "op=>operation: Print it:$print\nst->op", "op=>operation: Print it\nst->op"],
    ["after the type", "op=>operation:$print: Print it", "op=>operation: Print it"],
    ["after the type, without text", "st=>start:$print", "st=>start"],
    ["in both places", "op=>operation:$alert: text:$print", "op=>operation: text"],
    ["on a continued text", "op=>operation: first\nsecond:$print\nst->op", "op=>operation: first\nsecond\nst->op"],
    ["running over the next line", "op=>operation: text:$print\nmore\nst->op", "op=>operation: text\nst->op"],
  ])("are removed when written %s", (_place, source, kept) => {
    expect(withoutFlowchartCallbacks(source)).toBe(kept);
  });

  it.each([
    ["a link", "st=>start: Start:>https://example.org[blank]\ne=>end\nst->e"],
    ["a dollar in the text", "op=>operation: costs $5\nst->op"],
    ["a colon and a dollar on a connection", "st->op: $x\nop(right)->e"],
  ])("leave %s as written", (_case, source) => {
    expect(withoutFlowchartCallbacks(source)).toBe(source);
  });
});

// jsdom lays out no SVG: flowchart.js measures every text and shape, so the measures are given.
function measureSvgAsOneBox() {
  const identity = () => ({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
  Object.assign(SVGElement.prototype, {
    getBBox: () => ({ x: 0, y: 0, width: 60, height: 20 }),
    createSVGMatrix: identity,
    getScreenCTM: identity,
  });
}

describe("flow chart links", () => {
  const symbols = {
    script: "javascript:alert(document.domain)",
    data: "data:text/html,<script>alert(1)</script>",
    app: "brenlo://localhost/#/settings",
    web: "https://example.org/page",
  };
  let drawing: SVGSVGElement | null = null;

  beforeAll(async () => {
    measureSvgAsOneBox();
    const source = [
      ...Object.entries(symbols).map(([key, address]) => `${key}=>operation: ${key}:>${address}`),
      "script->data->app->web",
    ].join("\n");
    drawing = await renderFlowchart(source, "light");
  });

  const linksOf = (key: string) =>
    [...(drawing?.querySelectorAll("a") ?? [])]
      .filter((link) => link.querySelector(`#user-content-${key}`))
      .map((link) => link.getAttribute("href") ?? link.getAttribute("xlink:href"));

  it.each([
    ["a script address", "script"],
    ["a data address", "data"],
    ["an address of the app's own pages", "app"],
  ])("lose %s", (_case, key) => {
    expect(drawing).not.toBeNull();
    expect(linksOf(key)).toEqual([null]);
  });

  it("keep a web address", () => {
    expect(linksOf("web")).toEqual([symbols.web]);
  });

  it("name the drawing's ids and references as the note's content", () => {
    const marker = drawing?.querySelector("marker");
    expect(marker?.id).toMatch(/^user-content-raphael-marker/);
    expect(drawing?.querySelector(`[marker-end="url(#${marker?.id})"]`)).not.toBeNull();
  });
});
