// The state of the mind-map page: which map is open, its loading, saving and unsaved changes,
// the switch to another map behind the unsaved-changes question, import and export. The editor
// itself runs in a frame; a fresh frame is made for every map so no map inherits another's state.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent } from "react";
import { useSearchParams } from "react-router";
import { showNotice } from "../../common/notice";
import { useTranslate } from "../../i18n/I18nProvider";
import { translateCurrent } from "../../i18n/locales";
import { imageRefusalMessage } from "../../markdown/noteImages";
import { downloadText } from "../../lib/browserFiles";
import { pickSavePath, writeBinaryFile, writeDocument } from "../../lib/commands/files";
import { errorMessage, isDesktopShell } from "../../lib/invoke";
import { currentAdapter } from "../../stores/dataSourceSelectors";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { remoteSaveFailureMessage } from "../../stores/documentStore";
import type { UnsavedAnswer } from "../../stores/unsavedPromptStore";
import { registerMindMapPage } from "./mindMapPageHooks";
import { MindMapFrameBridge, type ExportFormat } from "./mindMapFrameBridge";
import { dataUrlBytes, EXPORT_EXTENSIONS, exportFileName, formatMindMap, isMindMapContent } from "./mindMapFiles";
import { NEW_MINDMAP_TEMPLATE } from "./newMindMap";
import { editorLabels } from "./editorLabels";

interface PendingContent {
  path: string;
  text: string;
}

/** The text of a map: a remote map that exists only as a pending entry is the new-map text. */
async function readMapText(path: string): Promise<string> {
  const dataSource = useDataSourceStore.getState();
  const adapter = currentAdapter(dataSource);
  if (adapter.kind === "remote" && dataSource.lists.km.pending.has(path)) return NEW_MINDMAP_TEMPLATE;
  return (await adapter.readDoc(path)).content;
}

async function writeMapText(path: string, text: string): Promise<void> {
  const saved = await currentAdapter(useDataSourceStore.getState()).writeDoc(path, text);
  const dataSource = useDataSourceStore.getState();
  if (saved.pendingCleared && dataSource.lists.km.pending.has(path)) {
    dataSource.removePending("km", path);
    await dataSource.loadList("km");
  }
}

/** Shows why the program refused to hand a topic's picture to the engine, as the notes show it: the picture's title, then the reason. */
async function showPictureRefusal(address: string, title: string): Promise<void> {
  const reason = await imageRefusalMessage(address);
  if (reason === null) return;
  showNotice(`${title || translateCurrent("mindmap.topicPicture")} ${translateCurrent(reason)}`, "error");
}

export function useMindMapEditor() {
  const t = useTranslate();
  const [searchParams, setSearchParams] = useSearchParams();
  const file = searchParams.get("file");

  const [openPath, setOpenPath] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [pendingTarget, setPendingTarget] = useState<string | null>(null);
  const [frameKey, setFrameKey] = useState(0);
  const [ready, setReady] = useState(false);

  const pendingContent = useRef<PendingContent | null>(null);
  const openPathRef = useRef<string | null>(null);
  const importing = useRef(false);
  const loadToken = useRef(0);
  // The address a cancelled switch is leaving, until the address is back on the open map.
  const abandonedTarget = useRef<string | null>(null);

  const openMap = useCallback((path: string | null) => {
    openPathRef.current = path;
    setOpenPath(path);
  }, []);

  const bridge = useMemo(
    () =>
      new MindMapFrameBridge(
        {
          onReady: () => {
            // A fresh frame is given its texts before anything else.
            bridge.setLabels(editorLabels(translateCurrent));
            const waiting = pendingContent.current;
            if (waiting) {
              pendingContent.current = null;
              bridge.setContent(waiting.text);
              openMap(waiting.path);
              setDirty(false);
            }
            setReady(true);
          },
          onLoaded: () => {
            setLoading(false);
            setDirty(importing.current);
            importing.current = false;
          },
          onDirty: () => setDirty(true),
          onPictureFailed: (address, title) => void showPictureRefusal(address, title),
          onError: (message) => {
            setError(message ?? t("mindmap.unknownError"));
            setLoading(false);
          },
        },
        { noReply: t("mindmap.noReply"), closed: t("mindmap.closed") },
      ),
    // The bridge lives as long as the page; its texts follow the language it was made in.
    [],
  );

  // Listening starts within the commit that makes the first frame, so no message the frame posts
  // can come before the listener.
  useLayoutEffect(() => {
    const listener = (event: MessageEvent) => bridge.handleMessage(event);
    window.addEventListener("message", listener);
    return () => {
      window.removeEventListener("message", listener);
      bridge.reset();
    };
  }, [bridge]);

  // The editor's texts follow the language.
  useEffect(() => {
    if (bridge.ready) bridge.setLabels(editorLabels(t));
  }, [bridge, t]);

  /** A new frame: the current one stops counting as ready and every request to it fails. */
  const recreateFrame = useCallback(() => {
    bridge.reset();
    setReady(false);
    setFrameKey((key) => key + 1);
  }, [bridge]);

  const frameRef = useCallback((frame: HTMLIFrameElement | null) => bridge.attach(frame?.contentWindow ?? null), [bridge]);

  const load = useCallback(
    async (path: string) => {
      const token = ++loadToken.current;
      setLoading(true);
      setError(null);
      let text: string;
      try {
        text = await readMapText(path);
      } catch (failure) {
        if (token !== loadToken.current) return;
        setError(t("mindmap.loadFailed", { message: errorMessage(failure) }));
        setLoading(false);
        openMap(null);
        return;
      }
      if (token !== loadToken.current) return;
      importing.current = false;
      if (openPathRef.current !== null) {
        pendingContent.current = { path, text };
        recreateFrame();
      } else {
        bridge.setContent(text);
        setDirty(false);
        openMap(path);
      }
    },
    [bridge, openMap, recreateFrame, t],
  );

  const reset = useCallback(() => {
    loadToken.current++;
    pendingContent.current = null;
    importing.current = false;
    openMap(null);
    setLoading(false);
    setError(null);
    setDirty(false);
    setSaving(false);
    setPendingTarget(null);
    recreateFrame();
    setSearchParams({}, { replace: true });
  }, [openMap, recreateFrame, setSearchParams]);

  // Opens the map the address names once the frame is ready, asking first about unsaved changes.
  useEffect(() => {
    if (file === openPath) abandonedTarget.current = null;
    if (!ready || !file || file === openPath || file === abandonedTarget.current) return;
    if (pendingTarget !== null || pendingContent.current) return;
    if (dirty) setPendingTarget(file);
    else void load(file);
  }, [ready, file, openPath, dirty, pendingTarget, load]);

  /** Saves the open map; answers whether it is saved (true also when no map is open). */
  const save = useCallback(async (): Promise<boolean> => {
    const path = openPathRef.current;
    if (!path) return true;
    const fail = (message: string) => {
      setError(message);
      showNotice(t("mindmap.saveFailed", { message }), "error");
      return false;
    };
    if (!bridge.ready || pendingContent.current) return fail(t("mindmap.notReady"));
    setSaving(true);
    try {
      const content = await bridge.requestContent();
      if (!isMindMapContent(content)) return fail(t("mindmap.notAMap"));
      await writeMapText(path, formatMindMap(content));
      setDirty(false);
      setError(null);
      showNotice(t("mindmap.saved"));
      return true;
    } catch (failure) {
      return fail(remoteSaveFailureMessage(failure));
    } finally {
      setSaving(false);
    }
  }, [bridge, t]);

  const answerUnsaved = useCallback(
    async (answer: UnsavedAnswer) => {
      const target = pendingTarget;
      if (!target) return;
      const abandon = () => {
        abandonedTarget.current = target;
        setPendingTarget(null);
        const open = openPathRef.current;
        setSearchParams(open ? { file: open } : {}, { replace: true });
      };
      if (answer === "cancel") return abandon();
      if (answer === "save" && !(await save())) return abandon();
      setDirty(false);
      setPendingTarget(null);
      await load(target);
    },
    [pendingTarget, save, load, setSearchParams],
  );

  useEffect(
    () =>
      registerMindMapPage({
        remap: (oldPath, newPath) => {
          if (openPathRef.current !== oldPath) return;
          openMap(newPath);
          setSearchParams({ file: newPath }, { replace: true });
        },
        close: (path) => {
          if (openPathRef.current === path) reset();
        },
        clear: reset,
      }),
    [openMap, reset, setSearchParams],
  );

  const exportAs = useCallback(
    async (format: ExportFormat) => {
      const path = openPathRef.current;
      if (!path) return showNotice(t("mindmap.selectFirst"));
      const name = exportFileName(path, format);
      try {
        const content = await bridge.requestExport(format);
        if (!isDesktopShell()) {
          if (format === "png") downloadText(name, dataUrlBytes(content), "image/png");
          else downloadText(name, content, "text/plain; charset=utf-8");
        } else {
          const target = await pickSavePath(name, [EXPORT_EXTENSIONS[format]]);
          if (!target) return;
          if (format === "png") await writeBinaryFile(target, dataUrlBytes(content));
          else await writeDocument(target, content);
        }
        showNotice(t("mindmap.exported", { name }));
      } catch (failure) {
        showNotice(t("mindmap.exportFailed", { message: errorMessage(failure) }), "error");
      }
    },
    [bridge, t],
  );

  const importFile = useCallback(
    async (event: ChangeEvent<HTMLInputElement>) => {
      const input = event.currentTarget;
      const chosen = input.files?.[0];
      input.value = "";
      if (!chosen) return;
      try {
        const text = await chosen.text();
        importing.current = true;
        bridge.setContent(text);
        setDirty(true);
        showNotice(t("mindmap.imported", { name: chosen.name }));
      } catch {
        showNotice(t("mindmap.importFailed"), "error");
      }
    },
    [bridge, t],
  );

  return {
    file,
    // While the unsaved-changes question is open the header stays on the map it is about.
    shownFile: pendingTarget !== null ? openPath : file,
    openPath,
    loading,
    error,
    dirty,
    saving,
    pendingTarget,
    frameKey,
    frameRef,
    save,
    answerUnsaved,
    exportAs,
    importFile,
    dismissError: () => setError(null),
  };
}
