// Mermaid diagrams: the library is loaded on first use and renders one diagram at a time, in
// strict security mode (no script, no HTML from the source), in the theme the main window set.
// A source it cannot draw gives nothing: mermaid's own error drawing would stay behind in the
// page, outside the note.
import type { Mermaid } from "mermaid";
import type { DiagramTheme } from "./diagramTheme";

type MermaidTheme = "default" | "dark";

let currentTheme: MermaidTheme = "default";
let loaded: Mermaid | null = null;
let loading: Promise<Mermaid> | null = null;
let queue: Promise<unknown> = Promise.resolve();
let renderCount = 0;

function initialise(mermaid: Mermaid): void {
  mermaid.initialize({
    startOnLoad: false,
    securityLevel: "strict",
    suppressErrorRendering: true,
    theme: currentTheme,
    fontFamily: "var(--font-sans, system-ui)",
    flowchart: { htmlLabels: true, curve: "basis" },
  });
}

function loadMermaid(): Promise<Mermaid> {
  loading ??= import("mermaid").then(({ default: mermaid }) => {
    initialise(mermaid);
    loaded = mermaid;
    return mermaid;
  });
  return loading;
}

/** Switches mermaid to the dark theme for "dark", to its default theme for anything else. */
export function setDiagramTheme(theme: string): void {
  const next: MermaidTheme = theme === "dark" ? "dark" : "default";
  if (next === currentTheme) return;
  currentTheme = next;
  if (loaded) initialise(loaded);
}

/** The page theme that mermaid draws for now. */
export function mermaidDrawingTheme(): DiagramTheme {
  return currentTheme === "dark" ? "dark" : "light";
}

/**
 * The SVG text of one diagram, or nothing for a blank source or a source mermaid cannot draw.
 * Renders wait for each other: mermaid keeps global state while it draws.
 */
export function renderMermaid(source: string): Promise<string | null> {
  if (source.trim() === "") return Promise.resolve(null);
  const result = queue.then(async () => {
    try {
      const mermaid = await loadMermaid();
      const id = `mermaid-${Date.now().toString(36)}-${renderCount++}`;
      return (await mermaid.render(id, source)).svg;
    } catch (error) {
      console.error("Mermaid 渲染失败", error);
      return null;
    }
  });
  queue = result;
  return result;
}
