import kitySource from "kity/dist/kity.js?raw";
import { describe, expect, it } from "vitest";
import { dataUrlBytes, exportFileName, isMindMapContent } from "./mindMapFiles";
import { patchKitySource } from "./kityPatch";

describe("mind-map content worth saving", () => {
  it.each([
    ["", false],
    ["   ", false],
    ["# heading", false],
    ["null", false],
    ["[]", false],
    ['{"root": []}', false],
    ['{"template": "default"}', false],
    ['{"root": {"data": {"text": "a"}, "children": []}}', true],
  ])("%j is a map: %s", (content, expected) => {
    expect(isMindMapContent(content)).toBe(expected);
  });
});

describe("export names", () => {
  it.each([
    ["C:\\maps\\plan.km", "png", "plan.png"],
    ["/notes/sub/plan.km", "markdown", "plan.md"],
    ["/notes/archive.v2.km", "json", "archive.v2.km"],
    ["/notes/.km", "png", "mindmap.png"],
    ["/notes/", "json", "mindmap.km"],
  ] as const)("%s as %s proposes %s", (path, format, name) => {
    expect(exportFileName(path, format)).toBe(name);
  });
});

describe("data URL bytes", () => {
  it("decodes the base64 part and refuses other text", () => {
    expect([...dataUrlBytes("data:image/png;base64,iVBORw0KGgo=")]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect(() => dataUrlBytes("not a data url")).toThrow();
  });
});

type KityClass = new (...args: unknown[]) => object;

interface KityLike {
  Rect: KityClass;
  Path: KityClass;
  Shape: KityClass;
}

describe("kity without evaluated code", () => {
  const source = kitySource;

  it("builds classes that construct, inherit and keep their names", () => {
    const patched = patchKitySource(source);
    // The library installs itself on the window; eval is shadowed so that any call of it fails.
    new Function("eval", patched)(() => {
      throw new Error("eval called");
    });
    const kity = (window as unknown as { kity: KityLike }).kity;
    // A rectangle is a path is a shape: three levels of kity's own classes.
    const rect = new kity.Rect(40, 20, 0, 0) as { __KityClassName: string; node: Element };
    expect(rect.__KityClassName).toBe("Rect");
    expect(rect).toBeInstanceOf(kity.Path);
    expect(rect).toBeInstanceOf(kity.Shape);
    expect(rect.node.tagName).toBe("path");
  });

  it("refuses a kity whose class constructor it does not recognise", () => {
    expect(() => patchKitySource(source.replace("var KityClass = eval(", "var KityClass = evaluate("))).toThrow(/found 0/);
  });
});
