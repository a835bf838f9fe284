// Replaces the diagram source blocks of a rendered note by the drawn diagrams. Each kind and
// each block is drawn independently; a block that fails keeps or shows its source. A drawn
// diagram records the theme it was drawn in (data-drawn-in), so that one kept on screen after the
// theme changed sits on a tile of its own theme's colour instead of vanishing into the page.
import { diagramThemeOfPage, type DiagramTheme } from "./diagramTheme";
import { renderFlowchart } from "./flowchart";
import { mermaidDrawingTheme, renderMermaid } from "./mermaid";
import { renderSequence } from "./sequence";

function sourceBlock(text: string): HTMLPreElement {
  const pre = document.createElement("pre");
  pre.textContent = text;
  return pre;
}

function drawnOrError(kind: string, source: string, svg: Element | null, theme: DiagramTheme): HTMLDivElement {
  const div = document.createElement("div");
  div.className = svg ? `${kind}-rendered` : `${kind}-rendered ${kind}-error`;
  if (svg) div.dataset.drawnIn = theme;
  div.appendChild(svg ?? sourceBlock(source));
  return div;
}

// Mermaid answers SVG text that it has already sanitised in strict mode; it is parsed as HTML
// (labels are HTML inside foreignObject) into the element that shows it.
async function drawMermaid(block: Element): Promise<void> {
  const source = block.textContent ?? "";
  const theme = mermaidDrawingTheme();
  const svgText = await renderMermaid(source);
  const holder = document.createElement("div");
  if (svgText !== null) holder.innerHTML = svgText;
  const svg = holder.querySelector("svg");
  if (svg) {
    svg.setAttribute("width", "100%");
    svg.style.maxWidth = "100%";
    svg.style.height = "auto";
  }
  block.replaceWith(drawnOrError("mermaid", source, svg, theme));
}

async function drawFlowchart(block: Element): Promise<void> {
  const source = block.textContent ?? "";
  const theme = diagramThemeOfPage();
  block.replaceWith(drawnOrError("flowchart", source, await renderFlowchart(source, theme), theme));
}

async function drawSequence(block: Element): Promise<void> {
  const theme = diagramThemeOfPage();
  const svg = await renderSequence(block.textContent ?? "", theme);
  if (!svg) return;
  const div = document.createElement("div");
  div.className = "sequence-rendered";
  div.dataset.drawnIn = theme;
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
