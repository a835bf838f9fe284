// The annotation document (version 1): what the page saves to the service and exports to a file,
// the description of the PDF it belongs to, and the checks an imported file must pass.
import type { AnnotationRecord, AnnotationStore } from "./annotationStore";

export interface DocumentInfo {
  name: string;
  size: number;
  pageCount: number;
  sha256?: string;
}

/** How much of the PDF the digest covers: enough to tell documents apart, quick on large files. */
const DIGEST_BYTES = 1048576;

/** What the description needs of a PDF: its length and the bytes the digest covers. */
export interface PdfSample {
  size: number;
  head: Uint8Array<ArrayBuffer>;
}

/**
 * Takes what the description needs, so that the whole document need not be kept beside pdf.js's
 * copy: a copy, as the viewer takes the document's bytes over.
 */
export function samplePdf(pdf: Uint8Array): PdfSample {
  return { size: pdf.byteLength, head: pdf.slice(0, DIGEST_BYTES) };
}

export async function describePdf(name: string, sample: PdfSample, pageCount: number): Promise<DocumentInfo> {
  const info: DocumentInfo = { name: name || "document.pdf", size: sample.size, pageCount };
  try {
    const digest = await crypto.subtle.digest("SHA-256", sample.head);
    info.sha256 = [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
  } catch {
    // Without a digest the document is recognised by its name and size.
  }
  return info;
}

/** The document text, two-space indented. */
export function annotationDocumentText(store: AnnotationStore, info: DocumentInfo | null, now = Date.now()): string {
  const document = {
    version: 1,
    pdf: info ?? {},
    lastModified: store.lastModified === null ? null : new Date(store.lastModified).toISOString(),
    exportedAt: new Date(now).toISOString(),
    annotations: store.getAll(),
  };
  return JSON.stringify(document, null, 2);
}

export interface ParsedImport {
  pdf: Partial<DocumentInfo> | null;
  annotations: unknown[];
  lastModified?: unknown;
}

/** Reads an imported file's text; throws the message shown to the user. */
export function parseImport(text: string): ParsedImport {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    throw new Error(`JSON 解析失败：${error instanceof Error ? error.message : String(error)}`);
  }
  const fields = parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  if (!Array.isArray(fields.annotations)) throw new Error("不是有效的批注文件（缺少 annotations 数组）");
  const pdf = fields.pdf && typeof fields.pdf === "object" ? (fields.pdf as Partial<DocumentInfo>) : null;
  return { pdf, annotations: fields.annotations, lastModified: fields.lastModified };
}

/** Why a file's annotations do not belong to the open document, or null when they do. */
export function ownershipProblem(file: Partial<DocumentInfo> | null, current: DocumentInfo | null): string | null {
  if (!current) return "当前文档信息尚未就绪";
  if (!file) return "批注文件缺少 pdf 信息，无法确认归属";
  if (file.sha256 && current.sha256) {
    if (file.sha256 !== current.sha256) return "两份 PDF 的内容不一致";
  } else if (file.name !== current.name || file.size !== current.size) {
    return "文件名或文件大小不一致";
  }
  if (typeof file.pageCount === "number" && file.pageCount !== current.pageCount) {
    return `页数不一致（文件 ${file.pageCount} 页，当前 ${current.pageCount} 页）`;
  }
  return null;
}

/** Whether a stored reply's `pdf` (when it has one) describes the open document. */
export function storedFor(stored: Partial<DocumentInfo> | null, current: DocumentInfo): boolean {
  if (!stored) return true;
  if (stored.sha256 && current.sha256 && stored.sha256 === current.sha256) return true;
  return stored.name === current.name && stored.size === current.size;
}

/** The entries on pages 1..pageCount, and how many others were dropped. */
export function entriesWithinPages(entries: readonly unknown[], pageCount: number): { kept: AnnotationRecord[]; dropped: number } {
  const kept = entries.filter((entry): entry is AnnotationRecord => {
    const page = entry && typeof entry === "object" ? (entry as { page?: unknown }).page : undefined;
    return typeof page === "number" && Number.isInteger(page) && page >= 1 && page <= pageCount;
  });
  return { kept, dropped: entries.length - kept.length };
}
