// The bytes of the open PDF as the viewer reads them: either the whole document at once, or its
// length and first bytes at once and any other range on demand, from an address that answers
// "Range" requests. Ranged replies are checked against what was asked, so that a reply that does
// not hold exactly those bytes fails the document instead of showing a damaged one.

/** A PDF: its length, the bytes at its start, and any range on demand. */
export interface PdfBytes {
  readonly length: number;
  /** The first bytes; the whole document when it is `length` bytes long. */
  readonly head: Uint8Array<ArrayBuffer>;
  /** Bytes [begin, end) of the document. */
  read(begin: number, end: number): Promise<Uint8Array<ArrayBuffer>>;
}

/** Asks the address for bytes [begin, end). */
export type RangeFetch = (begin: number, end: number) => Promise<Response>;

export function wholePdf(bytes: Uint8Array<ArrayBuffer>): PdfBytes {
  return { length: bytes.byteLength, head: bytes, read: async (begin, end) => bytes.slice(begin, end) };
}

export function isWhole(pdf: PdfBytes): boolean {
  return pdf.head.byteLength >= pdf.length;
}

const CONTENT_RANGE = /^bytes (\d+)-(\d+)\/(\d+)$/;

interface RangeReply {
  begin: number;
  bytes: Uint8Array<ArrayBuffer>;
  length: number;
}

async function failureText(response: Response): Promise<string> {
  const text = await response.text().catch(() => "");
  return text || `HTTP ${response.status} ${response.statusText}`.trim();
}

/** Reads a reply to a request for [begin, end): a part (206) must hold bytes from `begin`, a whole document (200) is taken whole. */
async function readRangeReply(response: Response, begin: number): Promise<RangeReply> {
  if (!response.ok) throw new Error(await failureText(response));
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (response.status !== 206) return { begin: 0, bytes, length: bytes.byteLength };
  const match = CONTENT_RANGE.exec(response.headers.get("Content-Range") ?? "");
  const [first, last, length] = match ? match.slice(1).map(Number) : [NaN, NaN, NaN];
  if (!match || first !== begin || last < first || last >= length || bytes.byteLength !== last - first + 1) {
    throw new Error(`文档分段与请求不符：请求自第 ${begin} 字节，收到 ${response.headers.get("Content-Range") ?? "无范围"}，${bytes.byteLength} 字节`);
  }
  return { begin: first, bytes, length };
}

/**
 * Opens a document from an address that answers byte ranges: `head` is the reply to the request
 * for its first bytes, `fetchRange` asks for any other. An address that answers with the whole
 * document gives a whole PDF.
 */
export async function openRangedPdf(head: Promise<Response>, fetchRange: RangeFetch): Promise<PdfBytes> {
  const first = await readRangeReply(await head, 0);
  if (first.bytes.byteLength >= first.length) return wholePdf(first.bytes);
  const length = first.length;
  return {
    length,
    head: first.bytes,
    read: async (begin, end) => {
      const reply = await readRangeReply(await fetchRange(begin, end), begin);
      const wanted = end - begin;
      if (reply.length !== length) throw new Error(`文档长度变化：原为 ${length} 字节，现为 ${reply.length} 字节`);
      const bytes = reply.bytes.subarray(begin - reply.begin);
      if (bytes.byteLength < wanted) throw new Error(`文档分段不完整：第 ${begin}-${end} 字节只收到 ${bytes.byteLength} 字节`);
      return bytes.byteLength === wanted && reply.begin === begin ? reply.bytes : bytes.slice(0, wanted);
    },
  };
}
