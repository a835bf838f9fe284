// Code-block languages the WYSIWYG editor shows as diagrams, and which renderer draws each.

export type DiagramKind = "mermaid" | "flowchart" | "sequence";

const DIAGRAM_KINDS: Record<string, DiagramKind> = {
  mermaid: "mermaid",
  flow: "flowchart",
  flowchart: "flowchart",
  seq: "sequence",
  sequence: "sequence",
};

/** The diagram kind of a code block's language, or null for a plain code block. */
export function diagramKindOf(language: unknown): DiagramKind | null {
  return typeof language === "string" ? (DIAGRAM_KINDS[language.trim().toLowerCase()] ?? null) : null;
}

export function isDiagramLanguage(language: unknown): boolean {
  return diagramKindOf(language) !== null;
}
