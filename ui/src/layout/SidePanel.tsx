// The 256 px column beside the rail; its content follows the page.
import { lazy, Suspense, type ReactNode } from "react";
import { useLocation } from "react-router";
import { useTranslate } from "../i18n/I18nProvider";
import { isEdition } from "../common/edition";
import { useLayoutStore } from "../stores/layoutStore";
import { SettingsNav } from "../pages/settings/SettingsNav";
import { FileTreePanel } from "../fileTree/FileTreePanel";
import { SearchSidePanel } from "../pages/search/SearchSidePanel";
import { ShareSidePanel } from "../pages/share/ShareSidePanel";
import { PanelPlaceholder } from "./PanelPlaceholder";

const ChatSessionPanel = lazy(() => import("../pages/chat/ChatSessionPanel"));

interface PanelChoice {
  content: ReactNode;
  /** The column scrolls itself, or leaves scrolling to its content. */
  scrolls: boolean;
}

function SettingsHeading() {
  const t = useTranslate();
  return (
    <>
      <h2 className="px-4 pt-4 pb-2 text-sm font-semibold text-ink">{t("settings.title")}</h2>
      <SettingsNav />
    </>
  );
}

function panelFor(pathname: string): PanelChoice | null {
  const under = (prefix: string) => pathname.startsWith(prefix);
  if (pathname === "/") return isEdition("llm") ? { content: <PanelPlaceholder titleKey="nav.overview" />, scrolls: false } : null;
  if (under("/docs")) return { content: <FileTreePanel key="docs" tree="docs" />, scrolls: false };
  if (under("/mindmap")) return { content: <FileTreePanel key="km" tree="km" />, scrolls: false };
  if (under("/share")) return { content: <ShareSidePanel />, scrolls: true };
  if (under("/search")) return { content: <SearchSidePanel />, scrolls: false };
  if (under("/settings")) return { content: <SettingsHeading />, scrolls: true };
  if (under("/chat") && isEdition("llm")) {
    return {
      content: (
        <Suspense fallback={null}>
          <ChatSessionPanel />
        </Suspense>
      ),
      scrolls: true,
    };
  }
  return { content: null, scrolls: true };
}

export function SidePanel() {
  const t = useTranslate();
  const { pathname } = useLocation();
  const collapsed = useLayoutStore((state) => state.sidePanelCollapsed);
  if (collapsed || pathname.startsWith("/graph")) return null;
  const choice = panelFor(pathname);
  if (!choice) return null;
  return (
    <aside
      aria-label={t("nav.sidePanel")}
      className={`w-64 shrink-0 border-r border-hairline bg-surface ${choice.scrolls ? "overflow-y-auto" : "overflow-hidden"}`}
    >
      {choice.content}
    </aside>
  );
}
