// @vitest-environment node
import { describe, expect, it } from "vitest";
import { AnnotationStore } from "./annotationStore";
import { annotationDocumentText, describePdf, entriesWithinPages, ownershipProblem, parseImport, samplePdf, storedFor } from "./annotationDocument";

const current = { name: "a.pdf", size: 100, pageCount: 3, sha256: "aa" };

describe("the annotation document", () => {
  it("is written with its five members, indented, and read back", () => {
    const store = new AnnotationStore(() => Date.UTC(2026, 0, 31, 8, 5, 9));
    store.add({ type: "note", page: 2, x: 1, y: 1, text: "<img src=x onerror=alert(1)>" });
    const text = annotationDocumentText(store, current, Date.UTC(2026, 1, 1));
    expect(text.split("\n")[1]).toBe('  "version": 1,');
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual(["version", "pdf", "lastModified", "exportedAt", "annotations"]);
    expect(parsed.lastModified).toBe("2026-01-31T08:05:09.000Z");
    expect(parseImport(text).annotations).toHaveLength(1);
    expect(JSON.parse(annotationDocumentText(new AnnotationStore(), null)).pdf).toEqual({});
  });

  it("describes a PDF by the digest of its first megabyte", async () => {
    const info = await describePdf("", samplePdf(new TextEncoder().encode("abc")), 1);
    expect(info).toEqual({
      name: "document.pdf",
      size: 3,
      pageCount: 1,
      sha256: "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    });

    const megabyte = 1048576;
    const large = new Uint8Array(megabyte + 3).fill(7);
    const whole = await describePdf("a.pdf", samplePdf(large), 9);
    const head = await describePdf("a.pdf", samplePdf(large.slice(0, megabyte)), 9);
    large[10] = 8;
    const changedHead = await describePdf("a.pdf", samplePdf(large), 9);
    expect(whole.size).toBe(megabyte + 3);
    expect(whole.sha256).toBe(head.sha256);
    expect(changedHead.sha256).not.toBe(whole.sha256);
  });
});

describe("importing", () => {
  it.each([
    ["not json", /^JSON 解析失败：/],
    ['{"annotations": {}}', /^不是有效的批注文件（缺少 annotations 数组）$/],
  ])("refuses %s", (text, message) => {
    expect(() => parseImport(text)).toThrow(message);
  });

  it.each([
    [null, current, "批注文件缺少 pdf 信息，无法确认归属"],
    [{ name: "a.pdf", size: 100 }, null, "当前文档信息尚未就绪"],
    [{ name: "a.pdf", size: 100, sha256: "bb" }, current, "两份 PDF 的内容不一致"],
    [{ name: "b.pdf", size: 7 }, current, "文件名或文件大小不一致"],
    [{ name: "b.pdf", size: 7, sha256: "aa" }, current, null],
    [{ name: "a.pdf", size: 100, pageCount: 5 }, current, "页数不一致（文件 5 页，当前 3 页）"],
    [{ name: "a.pdf", size: 100 }, current, null],
  ])("file %j against %j: %s", (file, open, problem) => {
    expect(ownershipProblem(file, open)).toBe(problem);
  });

  it("drops entries outside the document's pages", () => {
    const { kept, dropped } = entriesWithinPages([{ page: 0 }, { page: 1 }, { page: 3 }, { page: 4 }, { page: 1.5 }, null], 3);
    expect(kept).toEqual([{ page: 1 }, { page: 3 }]);
    expect(dropped).toBe(4);
  });

  it("accepts a stored reply for the same document only", () => {
    expect(storedFor(null, current)).toBe(true);
    expect(storedFor({ sha256: "aa", name: "x" }, current)).toBe(true);
    expect(storedFor({ name: "a.pdf", size: 100 }, current)).toBe(true);
    expect(storedFor({ name: "a.pdf", size: 99 }, current)).toBe(false);
  });
});
