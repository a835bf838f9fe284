// The annotations of one open document, by page, with an undo history of at most 100 commands.
// Every change notifies the listeners with the page that changed (none: any page may have).

export type AnnotationType = "highlight" | "underline" | "ink" | "note";

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Point {
  x: number;
  y: number;
}

/** One annotation. Records read from a file or the service keep whatever other members they carry. */
export interface AnnotationRecord {
  id: string;
  type: AnnotationType;
  page: number;
  color?: string;
  createdAt?: number;
  updatedAt?: number;
  rects?: Rect[];
  quote?: string;
  width?: number;
  paths?: Point[][];
  x?: number;
  y?: number;
  text?: string;
  [extra: string]: unknown;
}

export type NewAnnotation = Omit<AnnotationRecord, "id"> & { id?: string };

export interface AnnotationDocumentLike {
  annotations?: unknown;
  lastModified?: unknown;
}

type Listener = (page: number | undefined) => void;

interface Command {
  page: number;
  run(): void;
  undo(): void;
}

export const HISTORY_LIMIT = 100;

let idCounter = 0;

/** "a" + time in base 36 + a page-wide counter in base 36 + up to four random base-36 characters. */
export function newAnnotationId(now = Date.now()): string {
  idCounter += 1;
  return `a${now.toString(36)}${idCounter.toString(36)}${Math.random().toString(36).slice(2, 6)}`;
}

export class AnnotationStore {
  private pages = new Map<number, Map<string, AnnotationRecord>>();
  private undoStack: Command[] = [];
  private redoStack: Command[] = [];
  private listeners = new Set<Listener>();
  lastModified: number | null = null;

  constructor(private readonly clock: () => number = Date.now) {}

  onChange(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  get(id: string): AnnotationRecord | undefined {
    for (const records of this.pages.values()) {
      const found = records.get(id);
      if (found) return found;
    }
    return undefined;
  }

  getPage(page: number): AnnotationRecord[] {
    return [...(this.pages.get(page)?.values() ?? [])];
  }

  /** Every record, pages in the order the store first held them, each page in insertion order. */
  getAll(): AnnotationRecord[] {
    return [...this.pages.values()].flatMap((records) => [...records.values()]);
  }

  get size(): number {
    let count = 0;
    for (const records of this.pages.values()) count += records.size;
    return count;
  }

  canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  add(fields: NewAnnotation): AnnotationRecord {
    const now = this.clock();
    const record = { id: newAnnotationId(now), createdAt: now, updatedAt: now, ...fields } as AnnotationRecord;
    this.execute({ page: record.page, run: () => this.put(record), undo: () => this.drop(record) });
    return record;
  }

  remove(id: string): boolean {
    const record = this.get(id);
    if (!record) return false;
    this.execute({ page: record.page, run: () => this.drop(record), undo: () => this.put(record) });
    return true;
  }

  update(id: string, patch: Partial<AnnotationRecord>): boolean {
    const old = this.get(id);
    if (!old) return false;
    const next = { ...old, ...patch, id, updatedAt: this.clock() } as AnnotationRecord;
    this.execute({
      page: old.page,
      run: () => this.replace(old, next),
      undo: () => this.replace(next, old),
    });
    return true;
  }

  undo(): boolean {
    const command = this.undoStack.pop();
    if (!command) return false;
    command.undo();
    this.redoStack.push(command);
    this.touch(command.page);
    return true;
  }

  redo(): boolean {
    const command = this.redoStack.pop();
    if (!command) return false;
    command.run();
    this.undoStack.push(command);
    this.touch(undefined);
    return true;
  }

  /**
   * Loads a document's records, by default replacing everything and the history. Entries that
   * are empty or have no numeric page are skipped. Not undoable. Answers how many were loaded.
   */
  load(document: AnnotationDocumentLike, { replace = true, touch = true } = {}): number {
    if (!Array.isArray(document.annotations)) throw new Error("批注文件格式不正确：缺少 annotations 数组");
    if (replace) {
      this.pages.clear();
      this.undoStack = [];
      this.redoStack = [];
    }
    let loaded = 0;
    for (const entry of document.annotations) {
      if (!entry || typeof entry !== "object" || typeof (entry as AnnotationRecord).page !== "number") continue;
      const record = { ...(entry as AnnotationRecord) };
      if (!record.id) record.id = newAnnotationId(this.clock());
      this.put(record);
      loaded += 1;
    }
    this.lastModified = touch ? this.clock() : (storedTime(document.lastModified) ?? this.clock());
    this.notify(undefined);
    return loaded;
  }

  clear(): void {
    this.pages.clear();
    this.undoStack = [];
    this.redoStack = [];
    this.lastModified = null;
    this.notify(undefined);
  }

  private execute(command: Command): void {
    command.run();
    this.undoStack.push(command);
    if (this.undoStack.length > HISTORY_LIMIT) this.undoStack.shift();
    this.redoStack = [];
    this.touch(command.page);
  }

  private touch(page: number | undefined): void {
    this.lastModified = this.clock();
    this.notify(page);
  }

  private notify(page: number | undefined): void {
    for (const listener of [...this.listeners]) listener(page);
  }

  private put(record: AnnotationRecord): void {
    let records = this.pages.get(record.page);
    if (!records) this.pages.set(record.page, (records = new Map()));
    records.set(record.id, record);
  }

  private drop(record: AnnotationRecord): void {
    this.pages.get(record.page)?.delete(record.id);
  }

  private replace(old: AnnotationRecord, next: AnnotationRecord): void {
    const records = this.pages.get(old.page);
    if (records) records.set(old.id, next);
  }
}

function storedTime(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "string") {
    const parsed = Date.parse(value);
    if (!Number.isNaN(parsed)) return parsed;
  }
  return null;
}
