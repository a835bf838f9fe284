// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dataUrlBytes, exportFileName, isMindMapContent } from "./mindMapFiles";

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
