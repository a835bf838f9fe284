// The bytes of the open PDF as the viewer reads them: either the whole document at once, or its
// length and first bytes at once, the rest following in order in a few large pieces, and any range
// on demand, from an address that answers "Range" requests. Ranged replies are checked against
// what was asked, so that a reply that does not hold exactly those bytes fails the document
// instead of showing a damaged one.

/** A PDF: its length, the bytes at its start, and any range on demand. */
export interface PdfBytes {
  readonly length: number;
  /** The first bytes; the whole document when it is `length` bytes long. */
  readonly head: Uint8Array<ArrayBuffer>;
  /**
   * The bytes from the end of `head` to the end of the document, in order and together exactly
   * `length - head.byteLength` bytes; absent for a whole document. Can be iterated once; throws
   * when a piece cannot be read.
   */
  readonly rest?: AsyncIterable<Uint8Array<ArrayBuffer>>;
  /** Bytes [begin, end) of the document. */
  read(begin: number, end: number): Promise<Uint8Array<ArrayBuffer>>;
}

/** Asks the address for bytes [begin, end). */
export type RangeFetch = (begin: number, end: number) => Promise<Response>;

export function wholePdf(bytes: Uint8Array<ArrayBuffer>): PdfBytes {
  return { length: bytes.byteLength, head: bytes, read: async (begin, end) => bytes.slice(begin, end) };
}

/**
 * The size of the pieces the rest of a ranged document is asked for in, all at once: a reader
 * that needs nearly every byte before it can show anything then waits for no request of its own.
 */
export const PIECE_BYTES = 4 * 1048576;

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

/** The bytes [first, last] of a document of `length` bytes that a part (206) says it holds; null when it says none. */
function partExtent(response: Response): { first: number; last: number; length: number } | null {
  if (response.status !== 206) return null;
  const match = CONTENT_RANGE.exec(response.headers.get("Content-Range") ?? "");
  if (!match) return null;
  const [first, last, length] = match.slice(1).map(Number);
  return last < first || last >= length ? null : { first, last, length };
}

/** Reads a reply to a request for [begin, end): a part (206) must hold bytes from `begin`, a whole document (200) is taken whole. */
async function readRangeReply(response: Response, begin: number): Promise<RangeReply> {
  if (!response.ok) throw new Error(await failureText(response));
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (response.status !== 206) return { begin: 0, bytes, length: bytes.byteLength };
  const extent = partExtent(response);
  if (!extent || extent.first !== begin || bytes.byteLength !== extent.last - extent.first + 1) {
    throw new Error(`文档分段与请求不符：请求自第 ${begin} 字节，收到 ${response.headers.get("Content-Range") ?? "无范围"}，${bytes.byteLength} 字节`);
  }
  return { begin: extent.first, bytes, length: extent.length };
}

/** Yields what each promise gives, in the order of the list. */
async function* inOrder<T>(pieces: Promise<T>[]): AsyncGenerator<T> {
  for (const piece of pieces) yield await piece;
}

/**
 * Opens a document from an address that answers byte ranges: `head` is the reply to the request
 * for its first bytes, `fetchRange` asks for any other. The rest of the document is asked for at
 * once, in pieces of `pieceBytes`, as soon as the head's headers give the document's length (its
 * bytes still on their way). An address that answers with the whole document gives a whole PDF.
 */
export async function openRangedPdf(head: Promise<Response>, fetchRange: RangeFetch, pieceBytes = PIECE_BYTES): Promise<PdfBytes> {
  const headReply = await head;
  const extent = headReply.ok ? partExtent(headReply) : null;
  const length = extent?.length ?? 0;
  const read = async (begin: number, end: number) => {
    const reply = await readRangeReply(await fetchRange(begin, end), begin);
    const wanted = end - begin;
    if (reply.length !== length) throw new Error(`文档长度变化：原为 ${length} 字节，现为 ${reply.length} 字节`);
    const bytes = reply.bytes.subarray(begin - reply.begin);
    if (bytes.byteLength < wanted) throw new Error(`文档分段不完整：第 ${begin}-${end} 字节只收到 ${bytes.byteLength} 字节`);
    return bytes.byteLength === wanted && reply.begin === begin ? reply.bytes : bytes.slice(0, wanted);
  };
  const pieces: Promise<Uint8Array<ArrayBuffer>>[] = [];
  for (let begin = extent?.first === 0 ? extent.last + 1 : length; begin < length; begin += pieceBytes) {
    const piece = read(begin, Math.min(length, begin + pieceBytes));
    piece.catch(() => {});  // seen when the rest is read
    pieces.push(piece);
  }
  const first = await readRangeReply(headReply, 0);
  if (first.bytes.byteLength >= first.length) return wholePdf(first.bytes);
  return { length, head: first.bytes, rest: inOrder(pieces), read };
}
