// @vitest-environment node
import { describe, expect, it } from "vitest";
import BRIDGE_SOURCE from "../../public/pdfannot/bridge.js?raw";
import type { DesktopBridge } from "./transport";

// The bridge is a plain script the page loads before its module; it runs here as the page runs it,
// with its window, address and fetch stood in for, against a document route that answers byte
// ranges as the desktop program's does, or, where the page extension is present, against the
// program handing the document over in shared memory.
const DOC_ID = "7";

interface Asked {
  begin: number;
  end: number;
  signal: AbortSignal;
}

/** How the route answers one request for [begin, end) of `bytes`; the default is the right part. */
type Answer = (bytes: Uint8Array, begin: number, end: number) => Response;

function part(bytes: Uint8Array, begin: number, end: number, body = bytes.slice(begin, end), total = bytes.byteLength): Response {
  return new Response(body, { status: 206, headers: { "Content-Range": `bytes ${begin}-${end - 1}/${total}` } });
}

const rightPart: Answer = (bytes, begin, end) => part(bytes, begin, Math.min(end, bytes.byteLength));

function documentOf(length: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(length);
  for (let index = 0; index < length; index += 1) bytes[index] = (index * 7 + (index >> 11)) % 251;
  return bytes;
}

/** Where two byte arrays first differ (their shorter length when one is the start of the other), or -1: a document of megabytes is compared at once. */
function firstDifference(a: Uint8Array, b: Uint8Array): number {
  for (let index = 0; index < Math.min(a.byteLength, b.byteLength); index += 1) if (a[index] !== b[index]) return index;
  return a.byteLength === b.byteLength ? -1 : Math.min(a.byteLength, b.byteLength);
}

/** Runs the bridge in a fresh page whose document route serves `bytes`, answering the nth request with `answers[n]` when given. */
function startPage(bytes: Uint8Array, answers: Record<number, Answer> = {}) {
  const asked: Asked[] = [];
  let inFlight = 0;
  let mostInFlight = 0;
  const fetchPart = async (url: string, init: RequestInit) => {
    expect(url).toBe(`/dataapi/document/${DOC_ID}`);
    const [, first, last] = /^bytes=(\d+)-(\d+)$/.exec(new Headers(init.headers).get("Range") ?? "")!.map(Number);
    const request = { begin: first, end: last + 1, signal: init.signal! };
    const answer = answers[asked.length] ?? rightPart;
    asked.push(request);
    mostInFlight = Math.max(mostInFlight, (inFlight += 1));
    await new Promise((resolve) => setTimeout(resolve, 1));
    inFlight -= 1;
    if (request.signal.aborted) throw new DOMException("aborted", "AbortError");
    return answer(bytes, request.begin, request.end);
  };
  const page: Record<string, unknown> = {
    __BRENLO__: { invoke: async () => null, listen: async () => () => {}, window: { label: `pdfannot-${DOC_ID}` } },
  };
  new Function("window", "location", "fetch", BRIDGE_SOURCE)(page, { search: `?transport=desktop&docId=${DOC_ID}` }, fetchPart);
  return { bridge: page.__BRENLO_PDF_TRANSPORT__ as DesktopBridge, asked, mostInFlight: () => mostInFlight };
}

/** The size of the pieces the bridge asks for: its first request is for the first piece. */
function pieceBytes(): number {
  const { asked } = startPage(documentOf(16));
  return asked[0].end;
}

describe("the bridge downloading the page's document in pieces", () => {
  const piece = pieceBytes();

  it("asks for the first piece as the page starts, then every other piece once, a few at a time, joined in place", async () => {
    const bytes = documentOf(6 * piece + 1234);
    const { bridge, asked, mostInFlight } = startPage(bytes);
    expect(asked.map(({ begin, end }) => [begin, end])).toEqual([[0, piece]]);

    const fractions: number[] = [];
    const loaded = await bridge.loadPdfBytes("", (fraction) => fractions.push(fraction));
    expect(firstDifference(loaded, bytes)).toBe(-1);
    const ranges = asked.map(({ begin, end }) => [begin, end]).sort((a, b) => a[0] - b[0]);
    expect(ranges).toEqual(Array.from({ length: 7 }, (_, index) => [index * piece, Math.min(bytes.byteLength, (index + 1) * piece)]));
    expect(mostInFlight()).toBeGreaterThan(1);
    expect(mostInFlight()).toBeLessThanOrEqual(2);
    // Nothing had come when the page listened; then one report per piece, rising to the whole.
    expect(fractions).toHaveLength(8);
    expect(fractions[0]).toBe(0);
    expect(fractions.at(-1)).toBe(1);
    expect(fractions.every((fraction, index) => index === 0 || fraction > fractions[index - 1])).toBe(true);
  });

  it.each<[string, Record<number, Answer>]>([
    ["a document shorter than a piece, in one request", {}],
    ["a route that answers the whole document to a range, taken whole", { 0: (bytes) => new Response(bytes.slice(), { status: 200 }) }],
  ])("%s", async (_, answers) => {
    const bytes = documentOf(Math.floor(piece / 3));
    const { bridge, asked } = startPage(bytes, answers);
    const fractions: number[] = [];
    expect(firstDifference(await bridge.loadPdfBytes(DOC_ID, (fraction) => fractions.push(fraction)), bytes)).toBe(-1);
    expect(asked).toHaveLength(1);
    expect(fractions).toEqual([0, 1]);
  });

  // The third request is answered wrongly; the document has four pieces.
  it.each<[string, Answer, RegExp]>([
    ["the program's failure", () => new Response("内部错误：远程请求失败（500）：boom", { status: 502 }), /^内部错误：远程请求失败（500）：boom$/],
    ["a failure without a text", () => new Response("", { status: 502, statusText: "Bad Gateway" }), /^HTTP 502 Bad Gateway$/],
    ["a part of other bytes", (bytes, begin, end) => part(bytes, begin + 1, end), /文档分段与请求不符/],
    ["a part of a document of another length", (bytes, begin, end) => part(bytes, begin, end, undefined, bytes.byteLength + 1), /文档分段与请求不符/],
    ["a part cut short", (bytes, begin, end) => part(bytes, begin, end, bytes.slice(begin, end - 1)), /文档分段不完整/],
    ["the whole document where a part was asked for", (bytes) => new Response(bytes.slice(), { status: 200 }), /收到整份文档/],
  ])("fails the document on %s, stops the other pieces, and downloads anew when asked again", async (_, wrong, message) => {
    const bytes = documentOf(3 * piece + 77);
    const { bridge, asked } = startPage(bytes, { 2: wrong });
    await expect(bridge.loadPdfBytes("")).rejects.toThrow(message);
    expect(asked.slice(0, 4).every(({ signal }) => signal.aborted)).toBe(true);

    const before = asked.length;
    expect(firstDifference(await bridge.loadPdfBytes(""), bytes)).toBe(-1);
    expect(asked[before]).toMatchObject({ begin: 0, end: piece });
    expect(asked.slice(before)).toHaveLength(4);
  });
});

/** What the program does with one request for the document in shared memory. */
type SharedAnswer = (program: { progress: (received: number) => void; hand: (request: number, buffer: unknown) => void; request: number }) => Promise<unknown>;

interface SharedCall {
  command: string;
  path: string;
  request: number;
}

/** Runs the bridge in a page with the page extension's receiver, where the program answers the nth request with `answers[n]`, else with progress and the whole document. */
function startSharedPage(bytes: Uint8Array, answers: Record<number, SharedAnswer> = {}) {
  const calls: SharedCall[] = [];
  const fetchCalls: string[] = [];
  const receiver: { receive: ((request: number, buffer: unknown) => void) | null } = Object.seal({ receive: null });
  const wholeDocument: SharedAnswer = async ({ progress, hand, request }) => {
    progress(0);
    progress(Math.floor(bytes.byteLength / 2));
    progress(bytes.byteLength);
    hand(request, bytes.slice().buffer);
    return { length: bytes.byteLength };
  };
  class Channel {
    constructor(readonly onmessage: (message: unknown) => void) {}
  }
  const invoke = async (command: string, args: { path: string; request: number; progress: Channel }) => {
    const answer = answers[calls.length] ?? wholeDocument;
    calls.push({ command, path: args.path, request: args.request });
    await new Promise((resolve) => setTimeout(resolve, 1));
    return answer({
      progress: (received) => args.progress.onmessage({ received, length: bytes.byteLength }),
      hand: (request, buffer) => receiver.receive?.(request, buffer),
      request: args.request,
    });
  };
  const page: Record<string, unknown> = {
    __BRENLO__: { invoke, Channel, listen: async () => () => {}, window: { label: `pdfannot-${DOC_ID}` } },
    __BRENLO_SHARED_BYTES__: receiver,
  };
  const fetchPart = async (url: string) => {
    fetchCalls.push(url);
    throw new Error("no request may go to the document route");
  };
  new Function("window", "location", "fetch", BRIDGE_SOURCE)(page, { search: `?transport=desktop&docId=${DOC_ID}` }, fetchPart);
  return { bridge: page.__BRENLO_PDF_TRANSPORT__ as DesktopBridge, calls, fetchCalls };
}

describe("the bridge taking the page's document in shared memory", () => {
  it("asks the program once as the page starts, follows its progress, and takes the buffer it hands over", async () => {
    const bytes = documentOf(3 * 1048576 + 5);
    const { bridge, calls, fetchCalls } = startSharedPage(bytes);
    expect(calls).toEqual([{ command: "data|send_to_page", path: `/dataapi/document/${DOC_ID}`, request: 1 }]);

    const fractions: number[] = [];
    const loaded = await bridge.loadPdfBytes("", (fraction) => fractions.push(fraction));
    expect(firstDifference(loaded, bytes)).toBe(-1);
    // Nothing had come when the page listened; then the program's reports, and the whole at the end.
    const half = Math.floor(bytes.byteLength / 2) / bytes.byteLength;
    expect(fractions).toEqual([0, 0, half, 1, 1]);
    expect(calls).toHaveLength(1);
    expect(fetchCalls).toEqual([]);
  });

  it.each<[string, SharedAnswer, RegExp]>([
    ["the program's failure, as its text", async () => Promise.reject("内部错误：远程请求失败（500）：boom"), /^内部错误：远程请求失败（500）：boom$/],
    ["a buffer the page extension could not map", async ({ hand, request }) => {
      hand(request, null);
      return { length: 10 };
    }, /文档未能经共享内存送达/],
  ])("fails the document on %s, and asks anew when asked again", async (_, wrong, message) => {
    const bytes = documentOf(4096);
    const { bridge, calls } = startSharedPage(bytes, { 0: wrong });
    await expect(bridge.loadPdfBytes("")).rejects.toThrow(message);
    expect(firstDifference(await bridge.loadPdfBytes(""), bytes)).toBe(-1);
    expect(calls.map(({ request }) => request)).toEqual([1, 2]);
  });

  it("takes only the buffer of its own request: one for another request leaves it waiting for its own", async () => {
    const bytes = documentOf(4096);
    const { bridge } = startSharedPage(bytes, {
      0: async ({ hand, request }) => {
        hand(request + 7, new ArrayBuffer(3));
        hand(request, bytes.slice().buffer);
        return { length: bytes.byteLength };
      },
    });
    expect(firstDifference(await bridge.loadPdfBytes(DOC_ID), bytes)).toBe(-1);
  });
});
