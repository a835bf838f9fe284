import { describe, expect, it } from "vitest";
import { isWhole, openRangedPdf, type PdfBytes, type RangeFetch } from "./pdfBytes";

// Every byte value, several times over: a document whose ranges cannot be mistaken for each other.
const DOCUMENT = Uint8Array.from({ length: 5000 }, (_, index) => (index * 7 + (index >> 8)) % 256);

function partReply(bytes: Uint8Array, first: number, last: number, total = bytes.byteLength, status = 206): Response {
  return new Response(bytes.slice(first, last + 1), { status, headers: { "Content-Range": `bytes ${first}-${last}/${total}` } });
}

// An address that answers ranges as the desktop program's document route does.
const serveRanges: RangeFetch = async (begin, end) => partReply(DOCUMENT, begin, Math.min(end, DOCUMENT.byteLength) - 1);

async function allPieces(pdf: PdfBytes, into: Uint8Array[] = []): Promise<Uint8Array[]> {
  for await (const piece of pdf.rest!) into.push(piece);
  return into;
}

describe("a PDF read in byte ranges", () => {
  it("gives exactly the served bytes for every range asked, the head included", async () => {
    const pdf = await openRangedPdf(serveRanges(0, 1024), serveRanges);
    expect(isWhole(pdf)).toBe(false);
    expect(pdf.length).toBe(DOCUMENT.byteLength);
    expect(pdf.head).toEqual(DOCUMENT.slice(0, 1024));
    for (const [begin, end] of [[1024, 2048], [4096, 5000], [3, 4], [0, 5000]]) {
      expect(await pdf.read(begin, end)).toEqual(DOCUMENT.slice(begin, end));
    }
  });

  it("brings the rest after the head in order, in pieces asked for at once, that join into the document", async () => {
    const asked: [number, number][] = [];
    const pdf = await openRangedPdf(serveRanges(0, 1000), async (begin, end) => {
      asked.push([begin, end]);
      return serveRanges(begin, end);
    }, 1500);
    expect(asked).toEqual([[1000, 2500], [2500, 4000], [4000, 5000]]);
    const pieces = await allPieces(pdf);
    expect(pieces.map((piece) => piece.byteLength)).toEqual([1500, 1500, 1000]);
    expect(Uint8Array.from([pdf.head, ...pieces].flatMap((part) => [...part]))).toEqual(DOCUMENT);
  });

  it("asks for the rest as soon as the head's headers give the length, before the head's bytes have come", async () => {
    const asked: [number, number][] = [];
    let sendHead: (bytes: Uint8Array) => void = () => {};
    const body = new ReadableStream<Uint8Array>({
      start: (controller) => (sendHead = (bytes) => {
        controller.enqueue(bytes);
        controller.close();
      }),
    });
    const head = new Response(body, { status: 206, headers: { "Content-Range": `bytes 0-999/${DOCUMENT.byteLength}` } });
    const opening = openRangedPdf(Promise.resolve(head), async (begin, end) => {
      asked.push([begin, end]);
      return serveRanges(begin, end);
    }, 2000);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(asked).toEqual([[1000, 3000], [3000, 5000]]);
    sendHead(DOCUMENT.slice(0, 1000));
    const pdf = await opening;
    expect(Uint8Array.from([pdf.head, ...(await allPieces(pdf))].flatMap((part) => [...part]))).toEqual(DOCUMENT);
  });

  it("fails the rest at a piece that does not hold its bytes, after the pieces before it", async () => {
    const cutAt = 2500;
    const pdf = await openRangedPdf(serveRanges(0, 1000), async (begin, end) =>
      begin === cutAt ? partReply(DOCUMENT, begin, begin + 99) : serveRanges(begin, end), 1500);
    const received: Uint8Array[] = [];
    await expect(allPieces(pdf, received)).rejects.toThrow(/文档分段/);
    expect(received).toEqual([DOCUMENT.slice(1000, 2500)]);
  });

  it("takes a document the address answers whole, or that fits the head, as a whole PDF", async () => {
    const whole = await openRangedPdf(Promise.resolve(new Response(DOCUMENT.slice())), serveRanges);
    expect(isWhole(whole)).toBe(true);
    expect(whole.head).toEqual(DOCUMENT);
    const small = await openRangedPdf(serveRanges(0, 1 << 20), serveRanges);
    expect(isWhole(small)).toBe(true);
    expect(await small.read(10, 20)).toEqual(DOCUMENT.slice(10, 20));
  });

  it("cuts a range to what was asked when the address answers more, or the whole document", async () => {
    const pdf = await openRangedPdf(serveRanges(0, 100), async (begin) => partReply(DOCUMENT, begin, DOCUMENT.byteLength - 1));
    expect(await pdf.read(200, 300)).toEqual(DOCUMENT.slice(200, 300));
    const answeredWhole = await openRangedPdf(serveRanges(0, 100), async () => new Response(DOCUMENT.slice()));
    expect(await answeredWhole.read(200, 300)).toEqual(DOCUMENT.slice(200, 300));
  });

  it.each([
    ["a part that starts elsewhere", async () => partReply(DOCUMENT, 0, 99)],
    ["a part shorter than its Content-Range", async () => new Response(DOCUMENT.slice(200, 250), { status: 206, headers: { "Content-Range": "bytes 200-299/5000" } })],
    ["a part without Content-Range", async () => new Response(DOCUMENT.slice(200, 300), { status: 206 })],
    ["a part that stops short of the range", async () => partReply(DOCUMENT, 200, 249)],
    ["a part of a document of another length", async () => partReply(DOCUMENT, 200, 299, 6000)],
  ] satisfies [string, RangeFetch][])("refuses %s", async (_, fetchRange) => {
    const pdf = await openRangedPdf(serveRanges(0, 100), fetchRange);
    await expect(pdf.read(200, 300)).rejects.toThrow(/文档/);
  });

  it("fails with the text of a failed reply", async () => {
    const failed = new Response("内部错误：远程请求失败（500）：boom", { status: 502 });
    await expect(openRangedPdf(Promise.resolve(failed), serveRanges)).rejects.toThrow("内部错误：远程请求失败（500）：boom");
    const pdf = await openRangedPdf(serveRanges(0, 100), async () => new Response("", { status: 502, statusText: "Bad Gateway" }));
    await expect(pdf.read(200, 300)).rejects.toThrow("HTTP 502 Bad Gateway");
  });
});
