import { describe, expect, it } from "vitest";
import type { AnnotationRecord } from "./annotationStore";
import { countLine, filterEntries, renderList } from "./annotationList";

const entry = (number: number, fields: Partial<AnnotationRecord>) => ({
  number,
  record: { id: `r${number}`, type: "highlight", page: 1, ...fields } as AnnotationRecord,
});

describe("the annotation list", () => {
  const entries = [
    entry(1, { quote: "Alpha beta gamma delta epsilon zeta" }),
    entry(2, { type: "note", text: "<img src=x onerror=alert(1)>" }),
    entry(3, { type: "ink" }),
  ];

  it("filters by the shown title only, ignoring case", () => {
    expect(filterEntries(entries, " ALPHA ").map((found) => found.number)).toEqual([1]);
    expect(filterEntries(entries, "zeta")).toEqual([]);
    expect(filterEntries(entries, "手绘").map((found) => found.number)).toEqual([3]);
  });

  it.each([
    [0, 0, false, ""],
    [3, 3, false, "共 3 条批注"],
    [3, 1, true, "匹配 1 / 共 3 条"],
    [3, 0, true, "匹配 0 条"],
  ])("%s records, %s shown, filtering %s: %j", (total, shown, filtering, line) => {
    expect(countLine(total, shown, filtering)).toBe(line);
  });

  it("shows note text as text and says when nothing matches", () => {
    const host = document.createElement("ul");
    const count = document.createElement("div");
    renderList(host, count, entries, "", "r2", () => {});
    expect(host.querySelector("img")).toBeNull();
    expect(host.querySelector(".selected .title")?.textContent).toBe("<img src=x onerror=a…");
    renderList(host, count, entries, "nothing", null, () => {});
    expect(host.textContent).toBe("无匹配批注");
    renderList(host, count, [], "", null, () => {});
    expect(host.textContent).toBe("暂无批注");
  });
});
