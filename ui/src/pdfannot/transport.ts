// How the page reaches its document and the service: through the desktop bridge script when the
// page runs in an annotation window, else with plain requests to its own origin.

export interface SavePayload {
  furl: string;
  filename: string;
  annotations: string;
}

/** What the service keeps for a document; `pdf` only when the service returns it. */
export interface StoredAnnotations {
  annotations: unknown[];
  lastModified?: unknown;
  pdf?: Record<string, unknown> | null;
}

export interface WindowControls {
  label: string | null;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  close(): Promise<void>;
}

/** The object the bridge script installs as window.__BRENLO_PDF_TRANSPORT__. */
export interface DesktopBridge {
  /**
   * The whole document: handed over by the program in shared memory where the page extension is
   * present, else downloaded in pieces; the first load of the page's own document was started as
   * the page started. `onProgress` gets the fraction received so far at once and again as more
   * comes. Throws the program's reason when the document cannot be read whole.
   */
  loadPdfBytes(id: string, onProgress?: (fraction: number) => void): Promise<Uint8Array<ArrayBuffer>>;
  loadAnnotations(request: { furl: string; filename: string }): Promise<unknown>;
  saveAnnotations(payload: SavePayload): Promise<unknown>;
  exportAnnotations(request: { filename: string; content: string }): Promise<string | null>;
  windowControls: WindowControls;
  onThemeChange(callback: (theme: unknown) => void): () => void;
  reportFlush(result: { ok: boolean; message?: string }): void;
}

export interface PdfSource {
  url: string;
  name: string;
  docId: string | null;
}

export interface PdfTransport {
  readonly desktop: boolean;
  loadPdf(source: PdfSource, onProgress: (fraction: number) => void): Promise<Uint8Array<ArrayBuffer>>;
  /** Null when nothing is stored. Throws the reason when the reply cannot be used. */
  loadAnnotations(request: { furl: string; filename: string }): Promise<StoredAnnotations | null>;
  saveAnnotations(payload: SavePayload): Promise<void>;
  /** Sends a save that may outlive the page; nothing waits for it. */
  saveWithoutWaiting(payload: SavePayload): void;
  /** Writes the document text where the user chooses; false when cancelled. */
  exportAnnotations(filename: string, content: string): Promise<boolean>;
  windowControls: WindowControls | null;
  onThemeChange: ((callback: (theme: unknown) => void) => () => void) | null;
  reportFlush(result: { ok: boolean; message?: string }): void;
}

export const DESKTOP_BRIDGE_GLOBAL = "__BRENLO_PDF_TRANSPORT__";

export function desktopBridge(): DesktopBridge | null {
  const value = (window as unknown as Record<string, unknown>)[DESKTOP_BRIDGE_GLOBAL];
  return value && typeof value === "object" ? (value as DesktopBridge) : null;
}

function readStored(value: unknown): StoredAnnotations | null {
  if (!value || typeof value !== "object") return null;
  const fields = value as Record<string, unknown>;
  if (!Array.isArray(fields.annotations)) return null;
  const pdf = fields.pdf && typeof fields.pdf === "object" ? (fields.pdf as Record<string, unknown>) : null;
  return { annotations: fields.annotations, lastModified: fields.lastModified, pdf };
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function desktopTransport(bridge: DesktopBridge): PdfTransport {
  return {
    desktop: true,
    loadPdf: (source, onProgress) => bridge.loadPdfBytes(source.docId ?? "", onProgress),
    loadAnnotations: async (request) => readStored(await bridge.loadAnnotations(request)),
    saveAnnotations: async (payload) => {
      await bridge.saveAnnotations(payload);
    },
    saveWithoutWaiting: (payload) => {
      bridge.saveAnnotations(payload).catch((error) => console.error("[flush] 保存批注失败:", errorText(error)));
    },
    exportAnnotations: async (filename, content) => (await bridge.exportAnnotations({ filename, content })) !== null,
    windowControls: bridge.windowControls ?? null,
    onThemeChange: (callback) => bridge.onThemeChange(callback),
    reportFlush: (result) => bridge.reportFlush(result),
  };
}

const REQUEST_LIMIT_MS = 10000;

async function postJson(path: string, body: unknown): Promise<Response> {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_LIMIT_MS),
  });
  if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
  return response;
}

async function readWithProgress(response: Response, onProgress: (fraction: number) => void): Promise<Uint8Array<ArrayBuffer>> {
  const total = Number(response.headers.get("Content-Length") ?? 0);
  if (!response.body || !(total > 0)) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.byteLength;
    onProgress(Math.min(1, received / total));
  }
  const bytes = new Uint8Array(received);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

export function fetchTransport(): PdfTransport {
  return {
    desktop: false,
    loadPdf: async (source, onProgress) => {
      const response = await fetch(source.url);
      if (!response.ok) throw new Error(`HTTP ${response.status} ${response.statusText}`);
      return readWithProgress(response, onProgress);
    },
    loadAnnotations: async (request) => {
      const text = (await (await postJson("/dataapi/pdfannot", request)).text()).trim();
      if (text === "") return null;
      const stored = readStored(JSON.parse(text));
      if (!stored) throw new Error("返回内容不是有效的批注数据（缺少 annotations 数组）");
      return stored;
    },
    saveAnnotations: async (payload) => {
      const text = (await (await postJson("/dataapi/saveannot", payload)).text()).trim();
      let reply: Record<string, unknown> = {};
      try {
        reply = text === "" ? {} : (JSON.parse(text) as Record<string, unknown>) ?? {};
      } catch {
        reply = {};
      }
      if (Number(reply.code) !== 200) {
        const message = typeof reply.msg === "string" && reply.msg !== "" ? reply.msg : "后台未返回成功状态";
        throw new Error(`保存失败：${message}（code=${text === "" ? "空响应" : String(reply.code)}）`);
      }
    },
    saveWithoutWaiting: (payload) => {
      const body = JSON.stringify(payload);
      const sent = navigator.sendBeacon?.("/dataapi/saveannot", new Blob([body], { type: "application/json" }));
      if (!sent) {
        fetch("/dataapi/saveannot", { method: "POST", headers: { "Content-Type": "application/json" }, body, keepalive: true }).catch(() => {});
      }
    },
    exportAnnotations: async (filename, content) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([content], { type: "application/json" }));
      link.download = filename;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 0);
      return true;
    },
    windowControls: null,
    onThemeChange: null,
    reportFlush: () => {},
  };
}
