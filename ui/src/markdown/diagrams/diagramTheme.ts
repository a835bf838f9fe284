// Which colours diagrams are drawn in: mermaid keeps a theme of its own that the main window sets
// from the resolved app theme; flow charts and sequence diagrams read the page's theme each time.

export type DiagramTheme = "light" | "dark";

/**
 * "dark" when the element of class "app" has data-theme "dark", or, when it carries no
 * data-theme, when the document element's is "dark"; otherwise "light".
 */
export function diagramThemeOfPage(): DiagramTheme {
  const appTheme = document.querySelector(".app")?.getAttribute("data-theme");
  const theme = appTheme ?? document.documentElement.getAttribute("data-theme");
  return theme === "dark" ? "dark" : "light";
}

/** The page's text font stack (the global stylesheet's --font-sans), for text a diagram draws itself. */
export function pageFontFamily(): string {
  return getComputedStyle(document.documentElement).getPropertyValue("--font-sans").trim() || "sans-serif";
}

/** Fits a drawn SVG to its container: scales down to the width, never above `maxWidth` px. */
export function fitSvgToWidth(svg: SVGSVGElement, maxWidth: (width: number) => number): void {
  const width = Number.parseFloat(svg.getAttribute("width") ?? "");
  const height = Number.parseFloat(svg.getAttribute("height") ?? "");
  if (!(width > 0 && height > 0)) return;
  svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
  svg.setAttribute("preserveAspectRatio", "xMidYMid meet");
  svg.setAttribute("width", "100%");
  svg.removeAttribute("height");
  svg.style.maxWidth = `${maxWidth(width)}px`;
  svg.style.height = "auto";
}

/** Runs `draw` on a hidden 900 × 600 px element off screen, removed again whatever happens. */
export function withOffscreenElement<T>(className: string, draw: (element: HTMLElement) => T): T {
  const element = document.createElement("div");
  element.className = className;
  element.style.cssText = "position:absolute;left:-10000px;top:-10000px;width:900px;height:600px;visibility:hidden";
  document.body.appendChild(element);
  try {
    return draw(element);
  } finally {
    element.remove();
  }
}
