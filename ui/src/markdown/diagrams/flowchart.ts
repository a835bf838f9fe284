// Flow charts with flowchart.js, loaded on first use and drawn off screen in the page's theme.
import { sanitizeRenderedHtml } from "../sanitize";
import type { DiagramTheme } from "./diagramTheme";
import { fitSvgToWidth, pageFontFamily, withOffscreenElement } from "./diagramTheme";

const COLOURS: Record<DiagramTheme, { "font-color": string; "line-color": string; "element-color": string; fill: string }> = {
  light: { "font-color": "#1f2328", "line-color": "#24292f", "element-color": "#24292f", fill: "#f6f8fa" },
  dark: { "font-color": "#e6e6e6", "line-color": "#8b949e", "element-color": "#8b949e", fill: "#1d2129" },
};

// flowchart.js reads a line without an arrow as the continuation of the one before.
const STATEMENT_START = /->|=>|@>/;

/** The source's lines grouped into the statements flowchart.js reads. */
function statements(source: string): string[] {
  const grouped: string[] = [];
  for (const line of source.split("\n")) {
    if (grouped.length > 0 && !STATEMENT_START.test(line)) grouped[grouped.length - 1] += `\n${line}`;
    else grouped.push(line);
  }
  return grouped;
}

// In a symbol's definition ("key=>type: text"), ":$name" after the type or the text names a window
// function that flowchart.js calls on a click; it runs to the end of the part it ends.
function withoutCallback(statement: string): string {
  const arrow = statement.indexOf("=>");
  if (arrow < 0) return statement;
  let kept = statement;
  for (let callback = kept.indexOf(":$", arrow); callback >= 0; callback = kept.indexOf(":$", arrow)) {
    const textStart = kept.indexOf(": ", arrow);
    const end = textStart >= 0 && textStart > callback ? textStart : kept.length;
    kept = kept.slice(0, callback) + kept.slice(end);
  }
  return kept;
}

/**
 * `source` without the click callbacks of its symbols: a diagram calls nothing. What a symbol
 * shows stays as flowchart.js would show it.
 */
export function withoutFlowchartCallbacks(source: string): string {
  return source.includes(":$") ? statements(source).map(withoutCallback).join("\n") : source;
}

// flowchart.js writes a symbol's link address into the drawing as the note gives it: the drawing
// goes through the sanitiser every rendered note passes, which drops script, data and app
// addresses and names the drawing's ids as the note's content.
function sanitizedDrawing(svg: SVGSVGElement): SVGSVGElement | null {
  const holder = document.createElement("div");
  holder.innerHTML = sanitizeRenderedHtml(svg.outerHTML);
  return holder.querySelector("svg");
}

/** The drawn SVG element, or nothing for a blank source or one flowchart.js cannot draw. */
export async function renderFlowchart(source: string, theme: DiagramTheme): Promise<SVGSVGElement | null> {
  if (source.trim() === "") return null;
  try {
    const { default: flowchart } = await import("flowchart.js");
    return withOffscreenElement("flowchart-render-tmp", (element) => {
      flowchart.parse(withoutFlowchartCallbacks(source)).drawSVG(element, {
        "font-family": pageFontFamily(),
        "font-size": 12,
        "line-width": 1.5,
        "line-length": 40,
        "text-margin": 8,
        ...COLOURS[theme],
      });
      const drawn = element.querySelector("svg");
      const svg = drawn ? sanitizedDrawing(drawn) : null;
      if (!svg) throw new Error("flowchart.js drew nothing");
      fitSvgToWidth(svg, (width) => width);
      return svg;
    });
  } catch (error) {
    console.error("Flowchart 渲染失败", error);
    return null;
  }
}
