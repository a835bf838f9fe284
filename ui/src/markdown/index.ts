// Rendering of notes: every rendered view, outline and properties panel of the app uses these.
export { headingSlug } from "./slug";
export { extractOutline, findOutlineEntry, type OutlineEntry } from "./outline";
export {
  splitFrontMatter,
  parseFrontMatter,
  frontMatterValueText,
  type FrontMatterSplit,
  type FrontMatterValue,
  type ParsedFrontMatter,
} from "./frontMatter";
export { renderMarkdownHtml } from "./render";
export { renderAnswerHtml } from "./answer";
export { Preview, type PreviewProps } from "./Preview";
export { renderDiagramBlocks } from "./diagrams/renderDiagramBlocks";
export { setDiagramTheme, renderMermaid } from "./diagrams/mermaid";
export { renderFlowchart } from "./diagrams/flowchart";
export { renderSequence } from "./diagrams/sequence";
export { diagramThemeOfPage, type DiagramTheme } from "./diagrams/diagramTheme";
export { printMarkdown } from "./print";
