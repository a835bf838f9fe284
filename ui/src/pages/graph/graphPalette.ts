// The colours of the graph in each theme.
import type { ResolvedTheme } from "../../stores/themeStore";
import type { GraphLinkKind, GraphNodeKind } from "./graphData";

export interface GraphPalette {
  node: Record<GraphNodeKind, string>;
  nodeDimmed: string;
  link: Record<GraphLinkKind, string>;
  linkFaded: string;
  label: string;
  labelDimmed: string;
}

const PALETTES: Record<ResolvedTheme, GraphPalette> = {
  light: {
    node: { note: "#60a5fa", tag: "#f472b6", attachment: "#fbbf24", external: "#a78bfa", broken: "#f87171" },
    nodeDimmed: "rgba(148,163,184,0.25)",
    link: {
      wiki: "rgba(148,163,184,0.45)",
      markdown: "rgba(96,165,250,0.45)",
      image: "rgba(251,191,36,0.45)",
      external: "rgba(167,139,250,0.45)",
      tag: "rgba(244,114,182,0.45)",
      broken: "rgba(248,113,113,0.45)",
    },
    linkFaded: "rgba(148,163,184,0.08)",
    label: "rgba(51,65,85,0.9)",
    labelDimmed: "rgba(148,163,184,0.45)",
  },
  dark: {
    node: { note: "#93c5fd", tag: "#f9a8d4", attachment: "#fcd34d", external: "#c4b5fd", broken: "#fca5a5" },
    nodeDimmed: "rgba(148,163,184,0.3)",
    link: {
      wiki: "rgba(203,213,225,0.35)",
      markdown: "rgba(147,197,253,0.4)",
      image: "rgba(252,211,77,0.4)",
      external: "rgba(196,181,253,0.4)",
      tag: "rgba(249,168,212,0.4)",
      broken: "rgba(252,165,165,0.4)",
    },
    linkFaded: "rgba(148,163,184,0.12)",
    label: "rgba(226,232,240,0.92)",
    labelDimmed: "rgba(148,163,184,0.5)",
  },
};

export const graphPalette = (theme: ResolvedTheme): GraphPalette => PALETTES[theme];

/** A kind without a colour of its own takes the note colour (nodes) or the wiki colour (links). */
export const nodeColor = (palette: GraphPalette, kind: string) =>
  palette.node[kind as GraphNodeKind] ?? palette.node.note;
export const linkColor = (palette: GraphPalette, kind: string | undefined) =>
  palette.link[kind as GraphLinkKind] ?? palette.link.wiki;
