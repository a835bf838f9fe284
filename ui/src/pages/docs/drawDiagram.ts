// Draws one diagram of the WYSIWYG editor with the renderers of the rendered view, in the
// page's theme; a failure shows the source in an error block.
import { diagramThemeOfPage, renderFlowchart, renderMermaid, renderSequence } from "../../markdown";
import type { DiagramKind } from "./diagramLanguages";

async function mermaidSvg(source: string): Promise<Element | null> {
  const svgText = await renderMermaid(source);
  if (svgText === null) return null;
  // Mermaid's strict mode has sanitised this SVG text already.
  const holder = document.createElement("div");
  holder.innerHTML = svgText;
  return holder.querySelector("svg");
}

function drawnSvg(kind: DiagramKind, source: string): Promise<Element | null> {
  if (kind === "mermaid") return mermaidSvg(source);
  if (kind === "flowchart") return renderFlowchart(source, diagramThemeOfPage());
  return renderSequence(source, diagramThemeOfPage());
}

function errorBlock(source: string): HTMLPreElement {
  const pre = document.createElement("pre");
  pre.className = "diagram-error-text";
  pre.textContent = source;
  return pre;
}

/**
 * Draws `source` into `target`, replacing what it shows, unless `stillWanted` says by then that
 * a newer source has taken its place.
 */
export async function drawDiagram(kind: DiagramKind, source: string, target: HTMLElement, stillWanted: () => boolean): Promise<void> {
  let drawn: Element | null = null;
  try {
    drawn = source.trim() === "" ? null : await drawnSvg(kind, source);
  } catch {
    drawn = null;
  }
  if (!stillWanted()) return;
  target.replaceChildren(drawn ?? errorBlock(source));
}
