// JSON of megabytes read off the page's thread: the bytes are transferred (not copied) to one
// worker, which decodes and parses them and posts the value back. Where there are no workers (the
// unit tests' document; the program's pages always have them) they are read on the page.
import { readJsonBytes, type JsonBytesResult } from "./jsonBytes";

export interface JsonRequest {
  id: number;
  bytes: ArrayBuffer;
}

export type JsonReply = { id: number } & JsonBytesResult;

/** The part of a worker the reader uses; tests stand in for it. */
export interface JsonPort {
  postMessage(request: JsonRequest, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent<JsonReply>) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
}

interface Waiting {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

/** Reads the bytes of each request in the worker behind `port`, one reply per request. */
export class JsonReader {
  private nextId = 1;
  private readonly waiting = new Map<number, Waiting>();

  constructor(private readonly port: JsonPort) {
    port.addEventListener("message", (event) => this.answer(event.data));
    // A worker that failed answers none of what it was given: each waiting request fails.
    port.addEventListener("error", () => this.failAll("the JSON worker stopped"));
  }

  /** The value the bytes hold; rejects with the parser's message when they are not JSON. The bytes are transferred away. */
  read(bytes: ArrayBuffer): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.port.postMessage({ id, bytes }, [bytes]);
    });
  }

  private answer(reply: JsonReply): void {
    const waiting = this.waiting.get(reply.id);
    if (!waiting) return;
    this.waiting.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value);
    else waiting.reject(new SyntaxError(reply.message));
  }

  private failAll(message: string): void {
    for (const waiting of this.waiting.values()) waiting.reject(new Error(message));
    this.waiting.clear();
  }
}

let reader: JsonReader | null = null;

function sharedReader(): JsonReader {
  reader ??= new JsonReader(new Worker(new URL("./jsonWorker.ts", import.meta.url), { type: "module" }));
  return reader;
}

/** The value of the UTF-8 JSON text `bytes`, read by the worker (transferring the bytes), or on the page where there are no workers. */
export async function parseJsonOffThread(bytes: ArrayBuffer): Promise<unknown> {
  if (typeof Worker !== "undefined") return sharedReader().read(bytes);
  const result = readJsonBytes(bytes);
  if (!result.ok) throw new SyntaxError(result.message);
  return result.value;
}
