// The page's side of the message protocol with the mind-map editor frame. Only messages from the
// frame's window on the program's own origin are read, and messages go only to that origin.
// Every request ends: with the frame's reply, with its error, on a reset, or after a time-out.
import type { MessageTree } from "../../i18n/messageTree";

export type ExportFormat = "markdown" | "json" | "png";

export interface MindMapFrameCallbacks {
  onReady(): void;
  onLoaded(): void;
  onDirty(): void;
  onError(message: string | null): void;
  /** A topic's picture at `address` could not be drawn; `title` is the picture's title, "" without one. */
  onPictureFailed(address: string, title: string): void;
}

export interface BridgeFailures {
  /** The frame did not answer within the time-out. */
  noReply: string;
  /** The frame was reset before it answered. */
  closed: string;
}

interface Waiter {
  format: ExportFormat | null;
  resolve(content: string): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

type FrameMessage = { type: string } & Record<string, unknown>;

export const REPLY_TIMEOUT_MS = 20_000;

export class MindMapFrameBridge {
  private frameWindow: Window | null = null;
  private waiting: Waiter[] = [];
  private isReady = false;

  constructor(
    private readonly callbacks: MindMapFrameCallbacks,
    private readonly failures: BridgeFailures,
    private readonly origin: string = window.location.origin,
    private readonly timeoutMs: number = REPLY_TIMEOUT_MS,
  ) {}

  get ready(): boolean {
    return this.isReady;
  }

  /** The window of the current frame; messages from any other window are ignored. */
  attach(frameWindow: Window | null): void {
    this.frameWindow = frameWindow;
  }

  /** Forgets the frame's readiness and fails every request still waiting. */
  reset(): void {
    this.isReady = false;
    this.failAll(this.failures.closed);
  }

  handleMessage(event: MessageEvent): void {
    if (!this.frameWindow || event.source !== this.frameWindow || event.origin !== this.origin) return;
    const message = readMessage(event.data);
    if (!message) return;
    switch (message.type) {
      case "ready":
        this.isReady = true;
        this.callbacks.onReady();
        break;
      case "loaded":
        this.callbacks.onLoaded();
        break;
      case "dirty":
        this.callbacks.onDirty();
        break;
      case "data":
        this.settle(null, stringField(message, "content"));
        break;
      case "exported":
        this.settle(formatField(message), stringField(message, "content"));
        break;
      case "pictureFailed":
        this.callbacks.onPictureFailed(stringField(message, "address"), stringField(message, "title"));
        break;
      case "error": {
        const text = typeof message.message === "string" && message.message !== "" ? message.message : null;
        // An error is the frame's answer to whatever it was asked last.
        if (text) this.failAll(text);
        this.callbacks.onError(text);
        break;
      }
    }
  }

  setContent(content: string): void {
    this.post({ type: "setData", content });
  }

  /** The map as the editor's JSON; fails when the frame is not ready or does not answer. */
  requestContent(): Promise<string> {
    return this.request(null, { type: "getData" });
  }

  requestExport(format: ExportFormat): Promise<string> {
    return this.request(format, { type: "export", format });
  }

  /** The texts the editor shows, in the page's language. */
  setLabels(labels: MessageTree): void {
    this.post({ type: "setLabels", labels });
  }

  setReadOnly(readonly: boolean): void {
    this.post({ type: "setReadOnly", readonly });
  }

  zoomIn(): void {
    this.post({ type: "zoomIn" });
  }

  zoomOut(): void {
    this.post({ type: "zoomOut" });
  }

  fit(): void {
    this.post({ type: "fit" });
  }

  private request(format: ExportFormat | null, message: FrameMessage): Promise<string> {
    return new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => this.fail(waiter, this.failures.noReply), this.timeoutMs);
      const waiter: Waiter = { format, resolve, reject, timer };
      this.waiting.push(waiter);
      this.post(message);
    });
  }

  /** Resolves the oldest request waiting for this kind of reply (a data reply has no format). */
  private settle(format: ExportFormat | null, content: string): void {
    const waiter = this.waiting.find((candidate) => candidate.format === format);
    if (!waiter) return;
    this.remove(waiter);
    waiter.resolve(content);
  }

  private fail(waiter: Waiter, message: string): void {
    this.remove(waiter);
    waiter.reject(new Error(message));
  }

  private failAll(message: string): void {
    for (const waiter of [...this.waiting]) this.fail(waiter, message);
  }

  private remove(waiter: Waiter): void {
    clearTimeout(waiter.timer);
    this.waiting = this.waiting.filter((candidate) => candidate !== waiter);
  }

  private post(message: FrameMessage): void {
    this.frameWindow?.postMessage(message, this.origin);
  }
}

function readMessage(data: unknown): FrameMessage | null {
  if (typeof data !== "object" || data === null) return null;
  const type = (data as Record<string, unknown>).type;
  return typeof type === "string" ? (data as FrameMessage) : null;
}

function stringField(message: FrameMessage, name: string): string {
  const value = message[name];
  return typeof value === "string" ? value : "";
}

function formatField(message: FrameMessage): ExportFormat {
  const format = message.format;
  return format === "markdown" || format === "png" ? format : "json";
}
