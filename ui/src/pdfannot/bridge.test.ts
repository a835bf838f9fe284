// The desktop bridge script as the annotation page loads it: it asks for the whole document in
// pieces as soon as it runs, and the reader built on it sees exactly the document's bytes.
import bridgeSource from "../../public/pdfannot/bridge.js?raw";
import { describe, expect, it } from "vitest";
import { RANGE_CHUNK_BYTES, openRangedPdf } from "./pdfBytes";
import type { DesktopBridge } from "./transport";

// Three and a half pieces, every byte value many times over, no two pieces alike.
const DOCUMENT = Uint8Array.from({ length: RANGE_CHUNK_BYTES * 3.5 }, (_, index) => (index * 7 + (index >> 12)) % 256);

// Where two byte arrays first differ, or -1 when they are equal (a deep comparison of megabytes
// would take the test runner seconds).
function firstDifference(a: Uint8Array, b: Uint8Array): number {
  const shorter = Math.min(a.byteLength, b.byteLength);
  for (let index = 0; index < shorter; index += 1) if (a[index] !== b[index]) return index;
  return a.byteLength === b.byteLength ? -1 : shorter;
}

interface Route {
  asked: [number, number][];
  failing: Set<number>;
}

// The document route of the desktop program, answering ranges of DOCUMENT; a piece whose start is
// in `failing` is answered as a failed download.
function documentRoute(route: Route) {
  return async (_url: string, init?: { headers?: Record<string, string> }): Promise<Response> => {
    const [, first, last] = /^bytes=(\d+)-(\d+)$/.exec(init?.headers?.Range ?? "")!.map(Number);
    route.asked.push([first, last + 1]);
    if (route.failing.has(first)) return new Response("内部错误：读取响应失败：连接中断", { status: 502 });
    const end = Math.min(last, DOCUMENT.byteLength - 1);
    return new Response(DOCUMENT.slice(first, end + 1), { status: 206, headers: { "Content-Range": `bytes ${first}-${end}/${DOCUMENT.byteLength}` } });
  };
}

// Runs the bridge script in a page opened for document 7 and answers the bridge it installs.
function loadBridge(route: Route): DesktopBridge {
  const page: Record<string, unknown> = { __BRENLO__: { invoke: async () => null, window: { label: "pdfannot-7" } } };
  const location = { search: "?transport=desktop&docId=7&fname=a.pdf&theme=dark" };
  new Function("window", "location", "fetch", bridgeSource)(page, location, documentRoute(route));
  return page.__BRENLO_PDF_TRANSPORT__ as DesktopBridge;
}

const open = (bridge: DesktopBridge) => openRangedPdf(bridge.pdfHead("7"), (begin, end) => bridge.pdfRange("7", begin, end), RANGE_CHUNK_BYTES);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the desktop bridge's document", () => {
  it("asks for every piece at once, and the reader sees exactly the document's bytes from those replies", async () => {
    const route: Route = { asked: [], failing: new Set() };
    const bridge = loadBridge(route);
    const pdf = await open(bridge);
    await settle();
    const pieceStarts = [0, 1, 2, 3].map((piece) => piece * RANGE_CHUNK_BYTES);
    expect(route.asked.map(([begin]) => begin)).toEqual(pieceStarts);
    expect(route.asked.at(-1)).toEqual([3 * RANGE_CHUNK_BYTES, DOCUMENT.byteLength]);

    expect(pdf.length).toBe(DOCUMENT.byteLength);
    const parts = [pdf.head];
    for (const begin of pieceStarts.slice(1)) parts.push(await pdf.read(begin, Math.min(begin + RANGE_CHUNK_BYTES, pdf.length)));
    const seen = new Uint8Array(pdf.length);
    let offset = 0;
    for (const part of parts) {
      seen.set(part, offset);
      offset += part.byteLength;
    }
    expect(offset).toBe(DOCUMENT.byteLength);
    expect(firstDifference(seen, DOCUMENT)).toBe(-1);
    expect(route.asked).toHaveLength(4);  // the early replies served the reader
  });

  it("fails a range whose piece failed, and a second opening asks anew", async () => {
    const route: Route = { asked: [], failing: new Set([2 * RANGE_CHUNK_BYTES]) };
    const bridge = loadBridge(route);
    const first = await open(bridge);
    await expect(first.read(2 * RANGE_CHUNK_BYTES, 3 * RANGE_CHUNK_BYTES)).rejects.toThrow("内部错误：读取响应失败：连接中断");

    route.failing.clear();
    const asked = route.asked.length;
    const again = await open(bridge);
    const span = [RANGE_CHUNK_BYTES - 10, 2 * RANGE_CHUNK_BYTES + 10];
    expect(firstDifference(await again.read(span[0], span[1]), DOCUMENT.slice(span[0], span[1]))).toBe(-1);
    expect(route.asked.slice(asked).map(([begin]) => begin)).toEqual([0, RANGE_CHUNK_BYTES - 10, RANGE_CHUNK_BYTES, 2 * RANGE_CHUNK_BYTES]);
  });
});
