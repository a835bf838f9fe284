// The WYSIWYG editor's code blocks. A diagram language (mermaid, flow, sequence …) shows the
// drawn diagram, its editable source and a button that switches between the two; other
// languages are a plain pre/code carrying the language as data-lang. Syntax colours come from
// lowlight's decorations on the code element.
import type { NodeViewRenderer } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { diagramKindOf, type DiagramKind } from "./diagramLanguages";
import { drawDiagram } from "./drawDiagram";

export const EDIT_SOURCE_LABEL = "编辑源码";
export const SHOW_DIAGRAM_LABEL = "显示图表";

function codeElements(language: string | null) {
  const pre = document.createElement("pre");
  const code = document.createElement("code");
  if (language) code.dataset.lang = language;
  pre.append(code);
  return { pre, code };
}

function plainView(node: ProseNode) {
  const language: string | null = node.attrs.language ?? null;
  const { pre, code } = codeElements(language);
  pre.className = "codeblock-plain";
  if (language) pre.dataset.lang = language;
  return {
    dom: pre,
    contentDOM: code,
    update: (next: ProseNode) => next.type === node.type && (next.attrs.language ?? null) === language,
  };
}

function diagramView(node: ProseNode, kind: DiagramKind) {
  const language: string = node.attrs.language;
  const dom = document.createElement("div");
  dom.className = "diagram-block";
  dom.dataset.lang = language;
  const drawing = document.createElement("div");
  drawing.className = "diagram-render";
  drawing.contentEditable = "false";
  const { pre, code } = codeElements(language);
  pre.className = "diagram-source";
  const toggle = document.createElement("button");
  toggle.type = "button";
  toggle.className = "diagram-toggle";
  toggle.contentEditable = "false";
  toggle.textContent = EDIT_SOURCE_LABEL;
  toggle.addEventListener("mousedown", (event) => event.preventDefault());
  toggle.addEventListener("click", () => {
    const editing = dom.classList.toggle("is-editing");
    toggle.textContent = editing ? SHOW_DIAGRAM_LABEL : EDIT_SOURCE_LABEL;
  });
  dom.append(drawing, pre, toggle);

  let drawnSource: string | null = null;
  const draw = (source: string) => {
    if (source === drawnSource) return;
    drawnSource = source;
    void drawDiagram(kind, source, drawing, () => drawnSource === source);
  };
  draw(node.textContent);

  return {
    dom,
    contentDOM: code,
    update: (next: ProseNode) => {
      if (next.type !== node.type || next.attrs.language !== language) return false;
      draw(next.textContent);
      return true;
    },
    // Clicks on the drawing and the button belong to the view, not to the editor's selection.
    stopEvent: (event: Event) => event.target instanceof Node && (drawing.contains(event.target) || toggle.contains(event.target)),
    ignoreMutation: (mutation: { target: Node }) => drawing.contains(mutation.target) || toggle.contains(mutation.target),
  };
}

export const codeBlockView: NodeViewRenderer = ({ node }) => {
  const kind = diagramKindOf(node.attrs.language);
  return kind ? diagramView(node, kind) : plainView(node);
};
