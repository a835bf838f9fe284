// Sequence diagrams. The sequence library is a classic script that expects Underscore and
// Raphaël as globals, so the three are served as files of the app (/vendor) and loaded in order
// as script elements on first use; a failed load is forgotten so the next diagram tries again.
import type { DiagramTheme } from "./diagramTheme";
import { fitSvgToWidth, pageFontFamily, withOffscreenElement } from "./diagramTheme";

interface SequenceDiagram {
  drawSVG(container: HTMLElement, options: Record<string, unknown>): void;
}

interface SequenceLibrary {
  parse(source: string): SequenceDiagram;
}

const VENDOR_SCRIPTS = ["/vendor/underscore.min.js", "/vendor/raphael.min.js", "/vendor/sequence-diagram.min.js"];

let libraryLoad: Promise<SequenceLibrary> | null = null;

function loadScript(src: string): Promise<void> {
  if (document.querySelector(`script[data-vendor="${src}"]`)) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.async = false;
    script.dataset.vendor = src;
    script.onload = () => resolve();
    script.onerror = () => {
      script.remove();
      reject(new Error(`[sequence] 加载脚本失败: ${src}`));
    };
    document.head.appendChild(script);
  });
}

async function loadLibrary(): Promise<SequenceLibrary> {
  for (const src of VENDOR_SCRIPTS) await loadScript(src);
  const library = (window as unknown as { Diagram?: SequenceLibrary }).Diagram;
  if (!library) throw new Error("[sequence] 序列图库未挂载到 window.Diagram");
  return library;
}

function sequenceLibrary(): Promise<SequenceLibrary> {
  libraryLoad ??= loadLibrary().catch((error: unknown) => {
    libraryLoad = null;
    throw error;
  });
  return libraryLoad;
}

const ARROWS: [RegExp, string][] = [
  [/→/g, "->"],
  [/←/g, "<-"],
  [/⇒/g, "->>"],
  [/⇐/g, "<<-"],
  [/↔/g, "<->"],
  [/：/g, ":"],
];

/** Writes the arrows and the full-width colon people type as the ASCII the library reads. */
export function normaliseSequenceSource(source: string): string {
  return ARROWS.reduce((text, [pattern, ascii]) => text.replace(pattern, ascii), source);
}

/** The drawn SVG element, or nothing for a blank source, a failed load or a failed drawing. */
export async function renderSequence(source: string, theme: DiagramTheme): Promise<SVGSVGElement | null> {
  if (source.trim() === "") return null;
  try {
    const library = await sequenceLibrary();
    return withOffscreenElement("sequence-render-tmp", (element) => {
      library.parse(normaliseSequenceSource(source)).drawSVG(element, {
        theme: "raphaelSimple",
        "font-family": pageFontFamily(),
        "font-size": 12,
      });
      const svg = element.querySelector("svg");
      if (!svg) throw new Error("the sequence library drew nothing");
      fitSvgToWidth(svg, (width) => Math.min(width, 640));
      if (theme === "dark") svg.style.filter = "invert(1) hue-rotate(180deg)";
      return svg;
    });
  } catch (error) {
    console.error("[sequence] 渲染失败，保留源码：", error);
    return null;
  }
}
