// The outline and properties column on the right. On the documents route it is shown unless
// collapsed; elsewhere only while expanded there, which returning to the documents forgets.
import { useEffect } from "react";
import { useLocation } from "react-router";
import { useLayoutStore } from "../stores/layoutStore";
import { DocumentSidePanel } from "../pages/docs/DocumentSidePanel";

export function isDocumentsPath(pathname: string): boolean {
  return pathname.startsWith("/docs");
}

/** Whether the right panel shows on this path with these flags. */
export function useRightPanelShown(): boolean {
  const { pathname } = useLocation();
  const outlineCollapsed = useLayoutStore((state) => state.outlineCollapsed);
  const outlineLocalExpanded = useLayoutStore((state) => state.outlineLocalExpanded);
  return isDocumentsPath(pathname) ? !outlineCollapsed : outlineLocalExpanded;
}

export function RightPanel() {
  const { pathname } = useLocation();
  const shown = useRightPanelShown();
  const onDocuments = isDocumentsPath(pathname);

  useEffect(() => {
    if (onDocuments) useLayoutStore.getState().setOutlineLocalExpanded(false);
  }, [onDocuments]);

  if (!shown) return null;
  return (
    <aside className="w-64 shrink-0 overflow-hidden border-l border-hairline bg-surface">
      <DocumentSidePanel onDocuments={onDocuments} />
    </aside>
  );
}
