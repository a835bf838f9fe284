// The entries of the navigation rail, in order.
import type { Edition } from "../common/edition";
import type { IconRole } from "../components/icons";

export interface NavItem {
  to: string;
  labelKey: string;
  icon: IconRole;
  editions?: readonly Edition[];
  /** Shown only while the current repository offers the share page. */
  onlineOnly?: boolean;
  hidden?: boolean;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { to: "/", labelKey: "nav.overview", icon: "home", editions: ["llm"] },
  { to: "/docs", labelKey: "nav.docs", icon: "docs" },
  { to: "/mindmap", labelKey: "nav.mindmap", icon: "mindmap" },
  { to: "/share", labelKey: "nav.share", icon: "share", onlineOnly: true },
  { to: "/graph", labelKey: "nav.graph", icon: "graph" },
  { to: "/search", labelKey: "nav.search", icon: "search", hidden: true },
  { to: "/chat", labelKey: "nav.chat", icon: "chat", editions: ["llm"] },
];
