// The frame around every page but the launch page: title bar, rail, side panel, page area,
// status bar and right panel, with the start-up steps that run once the frame mounts.
import { useCallback, useEffect, useRef, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { useTranslate } from "../i18n/I18nProvider";
import { TitleBar } from "../components/TitleBar";
import { UnsavedChangesDialog } from "../components/UnsavedChangesDialog";
import { DiskChangeDialog } from "../components/DiskChangeDialog";
import { setNavigator } from "../common/navigation";
import { scheduleCloseSplash } from "./splashRequest";
import { installLinkInterceptor } from "../links/linkInterceptor";
import { activateLink } from "../links/documentLinks";
import { useBackendStatusStore } from "../stores/backendStatusStore";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { currentCapabilities } from "../stores/dataSourceSelectors";
import { useLayoutStore } from "../stores/layoutStore";
import { useRepositoryStore } from "../stores/repositoryStore";
import { isRepositoryUsable } from "../repository/repositories";
import { NavRail } from "./NavRail";
import { SidePanel } from "./SidePanel";
import { RightPanel, isDocumentsPath, useRightPanelShown } from "./RightPanel";
import { StatusBar } from "./StatusBar";
import { RepositorySetupDialog } from "./RepositorySetupDialog";
import { ConfigDamagedNotice } from "./ConfigDamagedNotice";
import { RepositoryManager } from "../pages/settings/RepositoryManager";
import { useAutomaticUpdateCheck } from "../stores/updateAutoCheck";
import { useUnsavedPromptStore } from "../stores/unsavedPromptStore";

/** Loads the repository list once, then lets the splash close; true once the list has loaded. */
function useRepositoryListLoaded(): boolean {
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    let mounted = true;
    let cancelSplash = () => {};
    void useRepositoryStore
      .getState()
      .load()
      .then(() => {
        if (!mounted) return;
        setLoaded(true);
        cancelSplash = scheduleCloseSplash();
      });
    return () => {
      mounted = false;
      cancelSplash();
    };
  }, []);
  return loaded;
}

/** The document store's question before the open note's unsaved changes would be dropped; a click beside it counts as cancel. */
function NoteUnsavedDialog() {
  const t = useTranslate();
  const asking = useUnsavedPromptStore((state) => state.asking);
  const answer = useUnsavedPromptStore((state) => state.answer);
  const closing = useUnsavedPromptStore((state) => state.reason === "close");
  if (!asking) return null;
  return (
    <UnsavedChangesDialog
      title={t("docs.unsaved.title")}
      message={t(closing ? "docs.unsaved.closeMessage" : "docs.unsaved.message")}
      discardLabel={t("docs.unsaved.discard")}
      testId="unsaved-dialog"
      cancelOnClickBeside
      onAnswer={answer}
    />
  );
}

/** Leaves the share page when the repository changes away from a remote one. */
function useLeaveShareOnSwitch() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const pathRef = useRef(pathname);
  pathRef.current = pathname;
  const active = useDataSourceStore((state) => state.activeRepository);
  const previous = useRef<{ id: string; kind: string } | null>(null);
  useEffect(() => {
    const before = previous.current;
    if (before && active?.id !== before.id && before.kind === "remote" && pathRef.current === "/share") {
      navigate("/docs");
    }
    previous.current = active ? { id: active.id, kind: active.kind } : null;
  }, [active, navigate]);
}

export function AppLayout() {
  const t = useTranslate();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [maximized, setMaximized] = useState(false);
  const listLoaded = useRepositoryListLoaded();
  const setupNeeded = useRepositoryStore(
    (state) => !state.repositories.some((repository) => repository.id === state.activeId && isRepositoryUsable(repository)),
  );
  const sidePanelCollapsed = useLayoutStore((state) => state.sidePanelCollapsed);
  const toggleSidePanel = useLayoutStore((state) => state.toggleSidePanel);
  const toggleOutlineFor = useLayoutStore((state) => state.toggleOutlineFor);
  const rightPanelShown = useRightPanelShown();

  useEffect(() => {
    setNavigator(navigate);
    return () => setNavigator(null);
  }, [navigate]);

  useEffect(() => {
    void useBackendStatusStore.getState().checkBackend();
    void (async () => {
      await useDataSourceStore.getState().loadConfig();
      if (currentCapabilities(useDataSourceStore.getState()).connectionCheck) {
        await useDataSourceStore.getState().checkConnection();
      }
    })();
    return installLinkInterceptor((href) => void activateLink(href));
  }, []);

  useLeaveShareOnSwitch();

  const showSetup = listLoaded && setupNeeded;
  useAutomaticUpdateCheck(listLoaded && !setupNeeded);

  return (
    <div className={`flex h-full flex-col bg-canvas ${maximized ? "p-0.5" : ""}`}>
      <TitleBar
        onMaximizedChange={useCallback((value: boolean) => setMaximized(value), [])}
        leftToggle={{
          collapsed: sidePanelCollapsed,
          toggle: toggleSidePanel,
          expandLabel: t("nav.expandPanel"),
          collapseLabel: t("nav.collapsePanel"),
        }}
        rightToggle={{
          collapsed: !rightPanelShown,
          toggle: () => toggleOutlineFor(isDocumentsPath(pathname)),
          expandLabel: t("docs.expandPanel"),
          collapseLabel: t("docs.collapsePanel"),
        }}
      />
      <div className="flex min-h-0 flex-1">
        <NavRail />
        <SidePanel />
        <div className="flex min-w-0 flex-1 flex-col">
          <main className="min-h-0 flex-1 overflow-auto">
            <Outlet />
          </main>
          <StatusBar />
        </div>
        <RightPanel />
      </div>
      {showSetup && <RepositorySetupDialog manager={<RepositoryManager bootstrap />} />}
      <NoteUnsavedDialog />
      <DiskChangeDialog />
      <ConfigDamagedNotice />
    </div>
  );
}
