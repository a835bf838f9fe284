// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readSharedDocItem } from "../../lib/commands/share";
import {
  formatShareSize,
  formatShareTime,
  shareDocumentAddress,
  sharePageCount,
  sharePageItems,
  shareRowsOf,
  shareTotalOf,
} from "./shareRows";

describe("formatShareSize", () => {
  it.each([
    [0, "-"],
    [-3, "-"],
    [Number.NaN, "-"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [150000, "146 KB"],
    [5 * 1024 * 1024, "5.0 MB"],
    [3 * 1024 ** 4, "3072 GB"],
  ])("%s bytes read %s", (bytes, expected) => {
    expect(formatShareSize(bytes)).toBe(expected);
  });
});

describe("formatShareTime", () => {
  it("writes local time with padded parts, and a dash for none", () => {
    const seconds = new Date(2026, 0, 31, 8, 5, 9).getTime() / 1000;
    expect(formatShareTime(seconds)).toBe("2026-01-31 08:05:09");
    expect(formatShareTime(0)).toBe("-");
  });
});

describe("shareRowsOf", () => {
  const item = (fields: Record<string, unknown>) => readSharedDocItem({ id: 1, ...fields });

  it("drops deleted records and keeps the others in order", () => {
    const rows = shareRowsOf([item({ id: 1 }), item({ id: 2, is_deleted: 1 }), item({ id: 3, is_deleted: 2 })]);
    expect(rows.map((row) => row.id)).toEqual([1, 3]);
  });

  it("falls back to the stored file name, the byte count and the save time", () => {
    const [row] = shareRowsOf([
      item({ doc_name: "", doc_filename: "Plan.PDF", fileSize: 0, reserve1: "   ", savetime: 0, savetime2: " " }),
    ]);
    expect(row).toMatchObject({ name: "Plan.PDF", isPdf: true, size: "-", saveTime: "-" });
  });

  it("prefers the service's own size and time texts, trimmed", () => {
    const [row] = shareRowsOf([
      item({ doc_name: "notes.txt", doc_filename: "x.pdf", fileSize: 10, reserve1: " 2 MB ", savetime2: " 昨天 " }),
    ]);
    expect(row).toMatchObject({ name: "notes.txt", isPdf: true, size: "2 MB", saveTime: "昨天" });
  });
});

describe("pages", () => {
  it("counts at least one page and prefers the filtered total", () => {
    expect(sharePageCount(0, 25)).toBe(1);
    expect(sharePageCount(26, 25)).toBe(2);
    expect(shareTotalOf(0, 40)).toBe(40);
    expect(shareTotalOf(12, 40)).toBe(12);
  });

  it.each([
    [1, 1, [1]],
    [4, 7, [1, 2, 3, 4, 5, 6, 7]],
    [10, 20, [1, "gap", 9, 10, 11, "gap", 20]],
    [1, 20, [1, 2, "gap", 20]],
    [3, 20, [1, 2, 3, 4, "gap", 20]],
    [20, 20, [1, "gap", 19, 20]],
  ])("page %s of %s shows %j", (page, count, expected) => {
    expect(sharePageItems(page, count)).toEqual(expected);
  });
});

describe("shareDocumentAddress", () => {
  it.each([
    [" http://h:8000/ ", "p 1", 7, "http://h:8000/api/v1/projects/p%201/shared-files/document?docid=7"],
    ["", null, 3, "/api/v1/projects//shared-files/document?docid=3"],
    ["http://h", "team/alpha", 4, "http://h/api/v1/projects/team/alpha/shared-files/document?docid=4"],
    ["http://h", "团队/a b", 5, "http://h/api/v1/projects/%E5%9B%A2%E9%98%9F/a%20b/shared-files/document?docid=5"],
  ])("joins %j and the encoded project %j", (base, project, id, address) => {
    expect(shareDocumentAddress(base, project, id)).toBe(address);
  });
});
