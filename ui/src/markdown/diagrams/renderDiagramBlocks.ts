// Replaces the diagram source blocks of a rendered note by the drawn diagrams. Each kind and
// each block is drawn independently; a block that fails keeps or shows its source.
import { diagramThemeOfPage } from "./diagramTheme";
import { renderFlowchart } from "./flowchart";
import { renderMermaid } from "./mermaid";
import { renderSequence } from "./sequence";

function sourceBlock(text: string): HTMLPreElement {
  const pre = document.createElement("pre");
  pre.textContent = text;
  return pre;
}

function drawnOrError(kind: string, source: string, svg: Element | null): HTMLDivElement {
  const div = document.createElement("div");
  div.className = svg ? `${kind}-rendered` : `${kind}-rendered ${kind}-error`;
  div.appendChild(svg ?? sourceBlock(source));
  return div;
}

// Mermaid answers SVG text that it has already sanitised in strict mode; it is parsed as HTML
// (labels are HTML inside foreignObject) into the element that shows it.
async function drawMermaid(block: Element): Promise<void> {
  const source = block.textContent ?? "";
  const svgText = await renderMermaid(source);
  const holder = document.createElement("div");
  if (svgText !== null) holder.innerHTML = svgText;
  const svg = holder.querySelector("svg");
  if (svg) {
    svg.setAttribute("width", "100%");
    svg.style.maxWidth = "100%";
    svg.style.height = "auto";
  }
  block.replaceWith(drawnOrError("mermaid", source, svg));
}

async function drawFlowchart(block: Element): Promise<void> {
  const source = block.textContent ?? "";
  block.replaceWith(drawnOrError("flowchart", source, await renderFlowchart(source, diagramThemeOfPage())));
}

async function drawSequence(block: Element): Promise<void> {
  const svg = await renderSequence(block.textContent ?? "", diagramThemeOfPage());
  if (!svg) return;
  const div = document.createElement("div");
  div.className = "sequence-rendered";
  div.appendChild(svg);
  block.replaceWith(div);
}

function drawAll(root: Element, selector: string, draw: (block: Element) => Promise<void>): Promise<unknown> {
  const blocks = [...root.querySelectorAll(selector)].filter((block) => (block.textContent ?? "").trim() !== "");
  return Promise.all(blocks.map(draw));
}

/** Draws every diagram block under `root`; settles when all are drawn or have failed. */
export async function renderDiagramBlocks(root: Element): Promise<void> {
  await Promise.all([
    drawAll(root, "pre.mermaid[data-mermaid]", drawMermaid),
    drawAll(root, "pre.flowchart[data-flowchart]", drawFlowchart),
    drawAll(root, "pre.sequence-diagram[data-sequence]", drawSequence),
  ]);
}
