// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const mermaid = vi.hoisted(() => ({ initialize: vi.fn(), render: vi.fn() }));
vi.mock("mermaid", () => ({ default: mermaid }));
// A bound against a hang, not a budget: on a busy machine the first import alone may take seconds.
const PATIENCE = { timeout: 30_000 };

// Each test gets the module afresh: it keeps the loaded library and the theme.
async function freshModule() {
  vi.resetModules();
  return import("./mermaid");
}

beforeEach(() => {
  mermaid.initialize.mockReset();
  mermaid.render.mockReset();
});

describe("renderMermaid", () => {
  it("loads mermaid once, in strict mode, and renders one diagram at a time under new ids", async () => {
    const { renderMermaid } = await freshModule();
    const order: string[] = [];
    let releaseFirst = () => {};
    mermaid.render.mockImplementation(async (id: string, source: string) => {
      order.push(`start ${source}`);
      if (source === "A") await new Promise<void>((resolve) => (releaseFirst = resolve));
      order.push(`end ${source}`);
      return { svg: `<svg id="${id}">${source}</svg>` };
    });
    const first = renderMermaid("A");
    const second = renderMermaid("B");
    await vi.waitFor(() => expect(order).toEqual(["start A"]), PATIENCE);
    releaseFirst();
    const [a, b] = await Promise.all([first, second]);
    expect(order).toEqual(["start A", "end A", "start B", "end B"]);
    const ids = [a, b].map((svg) => /id="([^"]+)"/.exec(svg!)![1]);
    expect(ids[0]).toMatch(/^mermaid-[0-9a-z]+-\d+$/);
    expect(ids[0]).not.toBe(ids[1]);
    expect(mermaid.initialize).toHaveBeenCalledOnce();
    expect(mermaid.initialize).toHaveBeenCalledWith(expect.objectContaining({ startOnLoad: false, securityLevel: "strict", suppressErrorRendering: true, theme: "default" }));
  });

  it("answers nothing for a blank source or a failed render, and the queue goes on", async () => {
    const { renderMermaid } = await freshModule();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    mermaid.render.mockRejectedValueOnce(new Error("parse error")).mockResolvedValueOnce({ svg: "<svg></svg>" });
    expect(await renderMermaid("  \n")).toBeNull();
    expect(await renderMermaid("bad")).toBeNull();
    expect(await renderMermaid("good")).toBe("<svg></svg>");
    expect(logged).toHaveBeenCalledWith("Mermaid 渲染失败", expect.any(Error));
    expect(mermaid.render).toHaveBeenCalledTimes(2);
  });
});

describe("setDiagramTheme", () => {
  it("applies at first load, and re-initialises a loaded mermaid only when the theme changes", async () => {
    const { renderMermaid, setDiagramTheme } = await freshModule();
    mermaid.render.mockResolvedValue({ svg: "<svg></svg>" });
    setDiagramTheme("dark");
    expect(mermaid.initialize).not.toHaveBeenCalled();
    await renderMermaid("A");
    setDiagramTheme("dark");
    setDiagramTheme("light");
    setDiagramTheme("sepia");
    expect(mermaid.initialize.mock.calls.map(([config]) => config.theme)).toEqual(["dark", "default"]);
  });
});
