// The annotation page: loads the PDF, restores and keeps its annotations, and wires the toolbar,
// the tools, the list and the window's own title bar.
import "./pdfannot.css";
import { annotationDocumentText, describePdf, entriesWithinPages, ownershipProblem, parseImport, samplePdf, storedFor, type DocumentInfo, type PdfSample } from "./annotationDocument";
import { drawAnnotationLayer } from "./annotationLayer";
import { renderList, type ListEntry } from "./annotationList";
import { AnnotationStore, type AnnotationRecord } from "./annotationStore";
import { annotationAnchor, numberAnnotations } from "./geometry";
import { appendLines, askConfirm, showToast } from "./messages";
import { AnnotationPersistence, type SaveState } from "./persistence";
import { applyTheme, initialTheme, type PageTheme } from "./theme";
import { AnnotationTools, typingInField, type Tool } from "./tools";
import { desktopBridge, desktopTransport, fetchTransport, type PdfSource, type PdfTransport, type SavePayload } from "./transport";
import { PdfViewer, ZOOM_STEP } from "./viewer";

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;

const query = new URLSearchParams(location.search);
const FIRST_PAGE_MARK = "pdfannot-first-page";
const DESKTOP = query.get("transport") === "desktop";

const store = new AnnotationStore();
const bridge = desktopBridge();
const transport: PdfTransport = DESKTOP && bridge ? desktopTransport(bridge) : fetchTransport();

let info: DocumentInfo | null = null;
let pdfSample: PdfSample | null = null;
let source: PdfSource = pdfSource();
let color = "#a5d6a7";
let selectedId: string | null = null;
let listFilter = "";
let listStale = true;
let numbers = new Map<string, number>();
let theme: PageTheme = "dark";

const SAVE_STATE_TEXT: Record<SaveState, string> = {
  saved: "",
  unsaved: "未保存",
  saving: "保存中…",
  failed: "保存失败，稍后重试",
  notRestored: "未读取已保存的批注，修改不会保存",
};

const persistence = new AnnotationPersistence(store, transport, {
  payload: savePayload,
  onState: (state) => {
    const label = byId("save-state");
    label.textContent = SAVE_STATE_TEXT[state];
    label.dataset.state = state;
  },
  onSaveFailed: (message) => showToast([`批注保存失败：${message}`, "修改仍保留在本窗口，稍后会自动重试。"], "error", 7000),
  onSaveRecovered: () => showToast("批注已保存", "success"),
});

const viewer = new PdfViewer(byId("viewer"), byId("pages"), byId("thumbnails"), {
  onPageChange: (page) => {
    byId<HTMLInputElement>("page-number").value = String(page);
  },
  onPageRendered: () => {
    // A user-timing mark of the first page on screen after the document opened (read by benchmarks).
    if (performance.getEntriesByName(FIRST_PAGE_MARK).length === 0) performance.mark(FIRST_PAGE_MARK);
  },
  onLayout: (wrappers) => {
    wrappers.forEach((wrapper, index) => tools.ensureLayer(wrapper, index + 1));
    redrawLayers(undefined);
  },
});

const tools = new AnnotationTools({
  viewer,
  store,
  color: () => color,
  selectedId: () => selectedId,
  select: (id) => {
    selectedId = id;
    redrawLayers(undefined);
    refreshList();
  },
});

function pdfSource(): PdfSource {
  const docId = query.get("docId");
  const fname = query.get("fname");
  if (DESKTOP && docId) return { url: `/dataapi/document/${docId}`, name: fname || "document.pdf", docId };
  const pdf = query.get("pdf");
  if (pdf) {
    const url = new URL(pdf, location.href).href;
    let last = "";
    try {
      last = decodeURIComponent(new URL(url).pathname.split("/").pop() ?? "");
    } catch {
      last = "";
    }
    return { url, name: fname || last || "document.pdf", docId: null };
  }
  return { url: "./test.pdf", name: "test.pdf", docId: null };
}

function savePayload(): SavePayload | null {
  if (!info) return null;
  return { furl: query.get("pdf") ?? source.url, filename: source.name, annotations: annotationDocumentText(store, info) };
}

// ---- drawing ----

function redrawLayers(page: number | undefined): void {
  numbers = numberAnnotations(store.getAll());
  const pages = page === undefined ? Array.from({ length: viewer.pageCount }, (_, index) => index + 1) : [page];
  for (const number of pages) {
    const layer = viewer.wrapper(number)?.querySelector<HTMLDivElement>(":scope > .annot-layer");
    if (layer) drawAnnotationLayer(layer, store.getPage(number), viewer.baseSize(number), numbers, selectedId);
  }
}

/** Rebuilds the list while it is shown; a hidden list is rebuilt when it is shown again. */
function refreshList(): void {
  if (byId("annotation-list").hidden) {
    listStale = true;
    return;
  }
  listStale = false;
  const entries: ListEntry[] = store
    .getAll()
    .map((record) => ({ record, number: numbers.get(record.id) ?? 0 }))
    .sort((a, b) => a.number - b.number);
  renderList(byId<HTMLUListElement>("list-items"), byId("list-count"), entries, listFilter, selectedId, revealRecord);
}

function revealRecord(record: AnnotationRecord): void {
  viewer.reveal(record.page, annotationAnchor(record).y);
  selectedId = record.id;
  redrawLayers(undefined);
  refreshList();
}

function refreshHistoryButtons(): void {
  byId<HTMLButtonElement>("undo").disabled = !store.canUndo();
  byId<HTMLButtonElement>("redo").disabled = !store.canRedo();
  const exportButton = byId("export");
  exportButton.title = store.lastModified === null
    ? "把批注导出为 JSON 文件"
    : `把批注导出为 JSON 文件\n最后修改：${localMinute(store.lastModified)}`;
}

function localMinute(milliseconds: number): string {
  const at = new Date(milliseconds);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

store.onChange((page) => {
  redrawLayers(page);
  refreshList();
  refreshHistoryButtons();
});

// ---- loading ----

function setControlsEnabled(enabled: boolean): void {
  for (const id of ["prev-page", "next-page", "page-number", "zoom-in", "zoom-out", "toggle-sidebar"]) {
    byId<HTMLButtonElement>(id).disabled = !enabled;
  }
}

function showLoading(name: string): HTMLElement {
  const placeholder = byId("placeholder");
  placeholder.hidden = false;
  placeholder.replaceChildren();
  const title = document.createElement("p");
  title.textContent = `正在加载 PDF：${name}`;
  const bar = document.createElement("div");
  bar.className = "progress";
  const fill = document.createElement("div");
  bar.append(fill);
  placeholder.append(title, bar);
  return fill;
}

function showLoadError(error: unknown): void {
  const text = error instanceof Error ? error.message : String(error);
  const placeholder = byId("placeholder");
  placeholder.hidden = false;
  placeholder.replaceChildren();
  const blocked = text.includes("Failed to fetch");
  const lines = blocked
    ? ["PDF 加载失败：跨域请求被浏览器拦截。", "请让数据源返回 Access-Control-Allow-Origin 头，或通过同源代理提供 PDF。"]
    : ["PDF 加载失败。", "请确认数据源已连接且拥有该文档的访问权限。"];
  appendLines(placeholder, lines);
  const detail = document.createElement("p");
  detail.className = "small";
  detail.textContent = text;
  const retry = document.createElement("button");
  retry.type = "button";
  retry.textContent = "重试";
  retry.addEventListener("click", () => {
    retry.disabled = true;
    retry.textContent = "重试中…";
    void start();
  });
  placeholder.append(detail, retry);
}

function moduleWorkersWork(): Promise<boolean> {
  return new Promise((resolve) => {
    let worker: Worker;
    const timer = setTimeout(() => finish(false), 3000);
    const finish = (ok: boolean) => {
      clearTimeout(timer);
      worker?.terminate();
      resolve(ok);
    };
    try {
      worker = new Worker(new URL("./worker-probe.mjs", document.baseURI), { type: "module" });
      worker.onmessage = () => finish(true);
      worker.onerror = () => finish(false);
    } catch {
      finish(false);
    }
  });
}

async function start(): Promise<void> {
  source = pdfSource();
  const fill = showLoading(source.name);
  setControlsEnabled(false);
  // The bytes are on their way while the worker test runs; they are read once it has passed.
  const loading = DESKTOP && !bridge
    ? Promise.reject(new Error("未检测到桌面端传输适配器（window.__BRENLO_PDF_TRANSPORT__）"))
    : transport.loadPdf(source, (fraction) => (fill.style.width = `${Math.round(fraction * 100)}%`));
  loading.catch(() => {});
  if (!(await moduleWorkersWork())) {
    const placeholder = byId("placeholder");
    placeholder.replaceChildren();
    appendLines(placeholder, ["当前浏览器不支持 ES module worker，无法解析 PDF。", "请使用最新版的 Chrome、Edge、Firefox 或 Safari 打开。"]);
    return;
  }
  try {
    viewer.startWorker();
    const pdf = await loading;
    persistence.reset();
    persistence.loading = true;
    // Taken before the viewer takes the document's bytes over.
    const sample = samplePdf(pdf);
    info = null;
    store.clear();
    listFilter = "";
    byId<HTMLInputElement>("list-filter").value = "";
    await viewer.open(pdf);
    byId("placeholder").hidden = true;
    byId("page-count").textContent = String(viewer.pageCount);
    setControlsEnabled(true);
    pdfSample = sample;
    info = await describePdf(source.name, pdfSample, viewer.pageCount);
  } catch (error) {
    persistence.loading = false;
    console.error("[start] PDF 加载失败:", error);
    showLoadError(error);
    return;
  } finally {
    persistence.loading = false;
  }
  await restore();
  byId<HTMLButtonElement>("import").disabled = false;
}

/** Puts the stored annotations in place. Until that worked, or the user chose to start anew, nothing is saved. */
async function restore(): Promise<void> {
  for (;;) {
    try {
      const stored = await transport.loadAnnotations({ furl: query.get("pdf") ?? source.url, filename: source.name });
      if (stored && info && storedFor(stored.pdf as Partial<DocumentInfo> | null, info)) {
        persistence.loading = true;
        try {
          store.load({ annotations: stored.annotations, lastModified: stored.lastModified }, { touch: false });
        } catch (error) {
          console.error("[restore] 载入批注失败:", error);
        } finally {
          persistence.loading = false;
        }
      }
      persistence.restoreSettled();
      return;
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      console.error("[restore] 读取批注失败:", message);
      const retry = await askConfirm([`无法读取服务器上已保存的批注：${message}`, "在读取成功之前，本窗口的修改不会保存，以免覆盖服务器上的批注。"], {
        confirmText: "重试",
        cancelText: "暂不读取",
      });
      if (retry) continue;
      const anew = await askConfirm(["要放弃服务器上的批注，从空白重新开始吗？", "之后的保存将替换服务器上该文档的全部批注。"], {
        confirmText: "重新开始",
        cancelText: "取消",
      });
      if (anew) persistence.restoreSettled();
      return;
    }
  }
}

// ---- export and import ----

async function exportAnnotations(): Promise<void> {
  if (pdfSample && info) info = await describePdf(source.name, pdfSample, viewer.pageCount);
  const text = annotationDocumentText(store, info);
  try {
    await transport.exportAnnotations(`${source.name}.notes.json`, text);
  } catch (error) {
    showToast(`导出失败：${error instanceof Error ? error.message : String(error)}`, "error");
  }
}

async function importAnnotations(file: File): Promise<void> {
  let text: string;
  try {
    text = await file.text();
  } catch {
    showToast("文件读取失败", "error");
    return;
  }
  try {
    const parsed = parseImport(text);
    const problem = ownershipProblem(parsed.pdf, info);
    if (problem) {
      const fileName = typeof parsed.pdf?.name === "string" && parsed.pdf.name !== "" ? parsed.pdf.name : "未知文档";
      const currentName = info?.name || "未知文档";
      showToast([`导入已取消：该批注文件属于「${fileName}」，当前打开的是「${currentName}」。`, `原因：${problem}`], "warning", 7000);
      return;
    }
    const { kept, dropped } = entriesWithinPages(parsed.annotations, info!.pageCount);
    if (store.size > 0) {
      const proceed = await askConfirm([`当前已有 ${store.size} 条批注，导入将全部替换且无法撤销。`, `是否继续导入这 ${kept.length} 条批注？`], {
        confirmText: "继续导入",
        cancelText: "取消",
      });
      if (!proceed) return;
    }
    const loaded = store.load({ annotations: kept, lastModified: parsed.lastModified });
    if (dropped > 0) showToast(`已导入 ${loaded} 条批注，另有 ${dropped} 条因页码超出当前文档范围被忽略。`, "warning");
    else showToast(`已导入 ${loaded} 条批注`, "success");
  } catch (error) {
    showToast(`导入失败：${error instanceof Error ? error.message : String(error)}`, "error");
  }
}

// ---- wiring ----

function wireToolbar(): void {
  byId("prev-page").addEventListener("click", () => viewer.goTo(viewer.currentPage - 1));
  byId("next-page").addEventListener("click", () => viewer.goTo(viewer.currentPage + 1));
  byId<HTMLInputElement>("page-number").addEventListener("change", (event) => viewer.goTo(Number((event.target as HTMLInputElement).value) || 1));
  const zoomBy = (step: number) => {
    viewer.setZoom(viewer.zoom + step);
    byId("zoom-level").textContent = `${Math.round(viewer.zoom * 100)}%`;
  };
  byId("zoom-in").addEventListener("click", () => zoomBy(ZOOM_STEP));
  byId("zoom-out").addEventListener("click", () => zoomBy(-ZOOM_STEP));
  byId("undo").addEventListener("click", () => store.undo());
  byId("redo").addEventListener("click", () => store.redo());
  document.querySelectorAll<HTMLButtonElement>(".tool").forEach((button) =>
    button.addEventListener("click", () => tools.setTool(button.dataset.tool as Tool)),
  );
  const chooseColor = (next: string) => {
    color = next;
    byId<HTMLInputElement>("custom-color").value = next;
    document.querySelectorAll<HTMLButtonElement>(".swatch").forEach((swatch) =>
      swatch.classList.toggle("active", swatch.dataset.color?.toLowerCase() === next.toLowerCase()),
    );
  };
  document.querySelectorAll<HTMLButtonElement>(".swatch").forEach((swatch) => swatch.addEventListener("click", () => chooseColor(swatch.dataset.color!)));
  byId<HTMLInputElement>("custom-color").addEventListener("input", (event) => chooseColor((event.target as HTMLInputElement).value));

  byId("toggle-sidebar").addEventListener("click", (event) => {
    const sidebar = byId("sidebar");
    sidebar.hidden = !sidebar.hidden;
    (event.currentTarget as HTMLElement).title = sidebar.hidden ? "显示预览" : "隐藏预览";
  });
  byId("toggle-list").addEventListener("click", (event) => {
    const panel = byId("annotation-list");
    panel.hidden = !panel.hidden;
    (event.currentTarget as HTMLElement).title = panel.hidden ? "显示批注列表" : "隐藏批注列表";
    if (!panel.hidden && listStale) refreshList();
  });
  const filter = byId<HTMLInputElement>("list-filter");
  filter.addEventListener("input", () => {
    listFilter = filter.value;
    refreshList();
  });
  byId("list-filter-clear").addEventListener("click", () => {
    filter.value = listFilter = "";
    refreshList();
    byId("list-items").scrollTop = 0;
    filter.focus();
  });

  byId("export").addEventListener("click", () => void exportAnnotations());
  const input = byId<HTMLInputElement>("import-file");
  byId("import").addEventListener("click", () => input.click());
  input.addEventListener("change", () => {
    const file = input.files?.[0];
    if (file) void importAnnotations(file).finally(() => (input.value = ""));
  });

  const themeButton = byId<HTMLButtonElement>("theme-toggle");
  themeButton.addEventListener("click", () => (theme = applyTheme(theme === "dark" ? "light" : "dark", themeButton) ?? theme));

  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "z" || typingInField()) return;
    event.preventDefault();
    if (event.shiftKey) store.redo();
    else store.undo();
  });
}

function wireTheme(): void {
  const button = byId<HTMLButtonElement>("theme-toggle");
  theme = applyTheme(initialTheme(query.get("theme")), button) ?? "dark";
  transport.onThemeChange?.((next) => (theme = applyTheme(next, button) ?? theme));
}

function wireTitleBar(): void {
  const controls = transport.windowControls;
  if (!controls) return;
  byId("titlebar").hidden = false;
  document.body.classList.add("has-titlebar");
  const maximize = byId("win-max");
  const readState = async () => {
    const maximized = await controls.isMaximized().catch(() => false);
    maximize.textContent = maximized ? "⧉" : "□";
    maximize.title = maximized ? "向下还原" : "最大化";
    document.body.classList.toggle("maximized", maximized);
  };
  byId("win-min").addEventListener("click", () => void controls.minimize());
  maximize.addEventListener("click", () => void controls.toggleMaximize().then(readState));
  byId("win-close").addEventListener("click", () => void controls.close());
  window.addEventListener("resize", () => void readState());
  void readState();
}

function wireSaving(): void {
  // The main window asks for this before it closes the window, and waits for the report.
  Object.defineProperty(window, "__BRENLO_FLUSH_ANNOTATIONS__", {
    value: async () => {
      const outcome = await persistence.flush();
      transport.reportFlush(outcome);
      return outcome;
    },
  });
  window.addEventListener("pagehide", () => persistence.pageHidden());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") persistence.pageHidden();
  });
}

wireTheme();
wireTitleBar();
wireToolbar();
wireSaving();
refreshHistoryButtons();
void start();
