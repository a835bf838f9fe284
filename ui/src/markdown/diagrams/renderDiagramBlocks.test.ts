import { afterEach, describe, expect, it, vi } from "vitest";
import { renderDiagramBlocks } from "./renderDiagramBlocks";
import { normaliseSequenceSource } from "./sequence";

const drawing = vi.hoisted(() => ({
  mermaidTheme: "light" as "light" | "dark",
  renderMermaid: vi.fn(async (source: string): Promise<string | null> => (source.includes("bad") ? null : `<svg data-source="${source.trim()}"></svg>`)),
  renderFlowchart: vi.fn(async (source: string, theme: string) => (source.includes("bad") ? null : drawnSvg(`${source.trim()} ${theme}`))),
  renderSequence: vi.fn(async (source: string, theme: string) => (source.includes("bad") ? null : drawnSvg(`${source.trim()} ${theme}`))),
}));

function drawnSvg(label: string): SVGSVGElement {
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  svg.setAttribute("data-source", label);
  return svg;
}

vi.mock("./mermaid", () => ({ renderMermaid: drawing.renderMermaid, mermaidDrawingTheme: () => drawing.mermaidTheme }));
vi.mock("./flowchart", () => ({ renderFlowchart: drawing.renderFlowchart }));
vi.mock("./sequence", async (original) => ({ ...(await original<typeof import("./sequence")>()), renderSequence: drawing.renderSequence }));

afterEach(() => {
  document.body.innerHTML = "";
  document.documentElement.removeAttribute("data-theme");
});

function note(blocks: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = blocks;
  document.body.appendChild(root);
  return root;
}

const block = (kind: "mermaid" | "flowchart" | "sequence-diagram", marker: string, text: string) =>
  `<div><pre class="${kind}" ${marker}="1">${text}</pre></div>`;

describe("renderDiagramBlocks", () => {
  it("replaces each kind of block by its drawing, and failures as each kind handles them", async () => {
    const root = note(
      [
        block("mermaid", "data-mermaid", "graph A"),
        block("mermaid", "data-mermaid", "bad graph"),
        block("flowchart", "data-flowchart", "st=>start"),
        block("flowchart", "data-flowchart", "bad flow"),
        block("sequence-diagram", "data-sequence", "A->B: hi"),
        block("sequence-diagram", "data-sequence", "bad seq"),
        block("mermaid", "data-mermaid", "  "),
        '<pre class="mermaid">no marker</pre>',
      ].join(""),
    );
    await renderDiagramBlocks(root);
    const shown = [...root.children].map((wrapper) => {
      const child = wrapper.firstElementChild;
      return child ? `${child.className}: ${child.firstElementChild?.getAttribute("data-source") ?? child.textContent}` : wrapper.textContent;
    });
    expect(shown).toEqual([
      "mermaid-rendered: graph A",
      "mermaid-rendered mermaid-error: bad graph",
      "flowchart-rendered: st=>start light",
      "flowchart-rendered flowchart-error: bad flow",
      "sequence-rendered: A->B: hi light",
      "sequence-diagram: bad seq",
      "mermaid:   ",
      "no marker",
    ]);
    const mermaidSvg = root.querySelector<SVGSVGElement>(".mermaid-rendered svg")!;
    expect([mermaidSvg.getAttribute("width"), mermaidSvg.style.maxWidth, mermaidSvg.style.height]).toEqual(["100%", "100%", "auto"]);
  });

  it.each([
    ['<div class="app" data-theme="dark">', "light", "dark"],
    ['<div class="app" data-theme="light">', "dark", "light"],
    ["<div>", "dark", "dark"],
  ])("draws in the page's theme: %s with the document %s gives %s", async (wrapper, documentTheme, expected) => {
    document.documentElement.setAttribute("data-theme", documentTheme);
    const root = note(`${wrapper}${block("flowchart", "data-flowchart", "st")}</div>`);
    await renderDiagramBlocks(root);
    expect(drawing.renderFlowchart).toHaveBeenLastCalledWith("st", expected);
  });

  it("marks each drawing with the theme it was drawn in, whatever the page shows later", async () => {
    drawing.mermaidTheme = "dark";
    document.documentElement.setAttribute("data-theme", "light");
    const root = note([block("mermaid", "data-mermaid", "graph A"), block("flowchart", "data-flowchart", "st"), block("sequence-diagram", "data-sequence", "A->B: hi")].join(""));
    await renderDiagramBlocks(root);
    document.documentElement.setAttribute("data-theme", "dark");
    expect([...root.querySelectorAll<HTMLElement>("[data-drawn-in]")].map((drawn) => `${drawn.className} ${drawn.dataset.drawnIn}`)).toEqual([
      "mermaid-rendered dark",
      "flowchart-rendered light",
      "sequence-rendered light",
    ]);
    drawing.mermaidTheme = "light";
  });
});

describe("normaliseSequenceSource", () => {
  it("writes typed arrows and the full-width colon in the library's ASCII", () => {
    expect(normaliseSequenceSource("A→B：hi\nB←A\nA⇒B\nA⇐B\nA↔B")).toBe("A->B:hi\nB<-A\nA->>B\nA<<-B\nA<->B");
  });
});
