// Fenced blocks with a meaning of their own: formula fences (katex, latex, tex) are typeset at
// render time; diagram fences (mermaid, flowchart, sequence) become source blocks that
// `renderDiagramBlocks` draws once they are in the page. Other fences keep the previous rule.
import type { MarkdownIt } from "markdown-it";
import { escapeHtml } from "./escapeHtml";
import { typesetFormula } from "./typeset";

const FORMULA_LANGUAGES = new Set(["katex", "latex", "tex"]);

interface DiagramFence {
  wrapperClass: string;
  sourceClass: string;
  marker: string;
}

const MERMAID: DiagramFence = { wrapperClass: "mermaid-block", sourceClass: "mermaid", marker: "data-mermaid" };
const FLOWCHART: DiagramFence = { wrapperClass: "flowchart-block", sourceClass: "flowchart", marker: "data-flowchart" };
const SEQUENCE: DiagramFence = { wrapperClass: "sequence-block", sourceClass: "sequence-diagram", marker: "data-sequence" };

const DIAGRAM_LANGUAGES: Record<string, DiagramFence> = {
  mermaid: MERMAID,
  flow: FLOWCHART,
  flowchart: FLOWCHART,
  seq: SEQUENCE,
  sequence: SEQUENCE,
  "sequence-diagram": SEQUENCE,
};

/** A fence's language: the first word of its info string, in lower case. */
export function fenceLanguage(info: string): string {
  return info.trim().split(/\s+/)[0].toLowerCase();
}

function renderFormulaFence(source: string): string {
  try {
    return `<div class="katex-block">${typesetFormula(source, { displayMode: true, throwOnError: false, strict: "ignore" })}</div>\n`;
  } catch (error) {
    console.error("公式块渲染失败，保留源码", error);
    return `<pre class="math-error">${escapeHtml(source)}</pre>\n`;
  }
}

function renderDiagramFence(fence: DiagramFence, source: string): string {
  return `<div class="${fence.wrapperClass}"><pre class="${fence.sourceClass}" ${fence.marker}="1">${escapeHtml(source)}</pre></div>\n`;
}

export function fencesPlugin(md: MarkdownIt): void {
  const previous = md.renderer.rules.fence;
  md.renderer.rules.fence = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const language = fenceLanguage(token.info);
    if (FORMULA_LANGUAGES.has(language)) return renderFormulaFence(token.content);
    const diagram = Object.hasOwn(DIAGRAM_LANGUAGES, language) ? DIAGRAM_LANGUAGES[language] : undefined;
    if (diagram) return renderDiagramFence(diagram, token.content);
    return previous ? previous(tokens, idx, options, env, self) : self.renderToken(tokens, idx, options);
  };
}
