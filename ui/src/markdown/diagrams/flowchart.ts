// Flow charts with flowchart.js, loaded on first use and drawn off screen in the page's theme.
import type { DiagramTheme } from "./diagramTheme";
import { fitSvgToWidth, withOffscreenElement } from "./diagramTheme";

const COLOURS: Record<DiagramTheme, { "font-color": string; "line-color": string; "element-color": string; fill: string }> = {
  light: { "font-color": "#1f2328", "line-color": "#24292f", "element-color": "#24292f", fill: "#f6f8fa" },
  dark: { "font-color": "#e6e6e6", "line-color": "#8b949e", "element-color": "#8b949e", fill: "#1d2129" },
};

const FONT_FAMILY = "system-ui, -apple-system, 'Segoe UI', 'PingFang SC', 'Microsoft YaHei', 'Noto Sans SC', sans-serif";

/** The drawn SVG element, or nothing for a blank source or one flowchart.js cannot draw. */
export async function renderFlowchart(source: string, theme: DiagramTheme): Promise<SVGSVGElement | null> {
  if (source.trim() === "") return null;
  try {
    const { default: flowchart } = await import("flowchart.js");
    return withOffscreenElement("flowchart-render-tmp", (element) => {
      flowchart.parse(source).drawSVG(element, {
        "font-family": FONT_FAMILY,
        "font-size": 12,
        "line-width": 1.5,
        "line-length": 40,
        "text-margin": 8,
        ...COLOURS[theme],
      });
      const svg = element.querySelector("svg");
      if (!svg) throw new Error("flowchart.js drew nothing");
      fitSvgToWidth(svg, (width) => width);
      return svg;
    });
  } catch (error) {
    console.error("Flowchart 渲染失败", error);
    return null;
  }
}
