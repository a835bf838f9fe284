// Keeps the service's copy of the annotations up to date: saves 8 s after the last change, once
// at a time, retries a failed save, saves at once when asked (a closing window) or when the page
// is hidden, and never saves before the stored annotations were restored (or the user chose to
// start anew), so that an empty page cannot replace what the service holds.
import type { AnnotationStore } from "./annotationStore";
import type { PdfTransport, SavePayload } from "./transport";

export const AUTOSAVE_DELAY_MS = 8000;
export const RETRY_DELAY_MS = 15000;

export type SaveState = "saved" | "unsaved" | "saving" | "failed" | "notRestored";

export interface SaveOutcome {
  ok: boolean;
  message?: string;
}

export interface PersistenceOptions {
  /** The payload to save now, or null while the document is not open. */
  payload(): SavePayload | null;
  onState(state: SaveState): void;
  /** Tells the user that a save failed (once per run of failures) or succeeded again. */
  onSaveFailed(message: string): void;
  onSaveRecovered(): void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error)) || "未知错误";

export class AnnotationPersistence {
  /** Set while a PDF is opened or a restore is loaded: changes then are not the user's. */
  loading = false;
  private restored = false;
  private changeCount = 0;
  private savedCount = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<SaveOutcome> | null = null;
  private again = false;
  private failing = false;

  constructor(
    store: AnnotationStore,
    private readonly transport: Pick<PdfTransport, "saveAnnotations" | "saveWithoutWaiting">,
    private readonly options: PersistenceOptions,
  ) {
    store.onChange(() => this.changed());
  }

  get unsaved(): boolean {
    return this.changeCount !== this.savedCount;
  }

  /** A new document: nothing to save until its stored annotations are restored. */
  reset(): void {
    this.cancelTimers();
    this.restored = false;
    this.changeCount = this.savedCount = 0;
    this.failing = false;
    this.report();
  }

  /** The stored annotations are in place (or the user chose to start anew): saving may begin. */
  restoreSettled(): void {
    this.restored = true;
    this.report();
    if (this.unsaved) this.schedule(AUTOSAVE_DELAY_MS);
  }

  /** Saves now; a save already running is followed by one more. */
  save(): Promise<SaveOutcome> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = this.saveUntilCurrent().finally(() => (this.running = null));
    return this.running;
  }

  /** What a closing window asks for: save now, and say whether the changes reached the service. */
  async flush(): Promise<SaveOutcome> {
    this.cancelTimers();
    if (this.options.payload() === null) return { ok: true };
    if (!this.restored) {
      return this.unsaved ? { ok: false, message: "未能读取服务器上已保存的批注，本窗口的修改没有保存" } : { ok: true };
    }
    return this.save();
  }

  /** The page is going away: a pending save is sent at once, without waiting for it. */
  pageHidden(): void {
    if (this.timer === null) return;
    this.cancelTimers();
    const payload = this.options.payload();
    if (this.loading || payload === null || !this.restored) return;
    this.transport.saveWithoutWaiting(payload);
  }

  private changed(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.loading) return;
    this.changeCount += 1;
    this.report();
    if (this.restored) this.schedule(AUTOSAVE_DELAY_MS);
  }

  private schedule(delay: number): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save();
    }, delay);
  }

  private async saveUntilCurrent(): Promise<SaveOutcome> {
    let outcome: SaveOutcome;
    do {
      this.again = false;
      outcome = await this.saveOnce();
    } while (this.again && outcome.ok);
    return outcome;
  }

  private async saveOnce(): Promise<SaveOutcome> {
    const payload = this.options.payload();
    if (payload === null || !this.restored) return { ok: !this.unsaved };
    const count = this.changeCount;
    this.options.onState("saving");
    try {
      await this.transport.saveAnnotations(payload);
    } catch (error) {
      const message = messageOf(error);
      if (!this.failing) this.options.onSaveFailed(message);
      this.failing = true;
      this.report();
      this.retryLater();
      return { ok: false, message };
    }
    this.savedCount = Math.max(this.savedCount, count);
    if (this.failing) this.options.onSaveRecovered();
    this.failing = false;
    this.report();
    return { ok: true };
  }

  private retryLater(): void {
    if (this.retryTimer !== null) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (this.unsaved) void this.save();
    }, RETRY_DELAY_MS);
  }

  private cancelTimers(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.timer = this.retryTimer = null;
  }

  private report(): void {
    if (!this.restored) this.options.onState(this.unsaved ? "notRestored" : "saved");
    else if (this.failing) this.options.onState("failed");
    else this.options.onState(this.unsaved ? "unsaved" : "saved");
  }
}
