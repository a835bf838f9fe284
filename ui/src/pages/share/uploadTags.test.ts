// @vitest-environment node
import { describe, expect, it } from "vitest";
import { addTagToField, fileNameOf, tagCloudStep, FALLBACK_SHARED_TAGS } from "./uploadTags";

describe("tagCloudStep", () => {
  const tags = [1, 3, 5].map((weight) => ({ name: String(weight), weight }));

  it.each([
    [1, 0],
    [3, 3],
    [5, 5],
    [0, 0],
  ])("weight %s takes step %s", (weight, step) => {
    expect(tagCloudStep(weight, tags)).toBe(step);
  });

  it("gives every tag the smallest step when all weigh 1", () => {
    expect(tagCloudStep(1, [{ name: "a", weight: 1 }])).toBe(0);
  });
});

describe("addTagToField", () => {
  it.each([
    ["a, ,b", "pdf", "a,b,pdf"],
    ["a,b,pdf", "pdf", "a,b,pdf"],
    ["", "pdf", "pdf"],
    [" a ,, ", "b", "a,b"],
  ])("%j with %s gives %j", (field, name, expected) => {
    expect(addTagToField(field, name)).toBe(expected);
  });

  it("adds a tag only once however often it is clicked", () => {
    expect(addTagToField(addTagToField("a, ,b", "pdf"), "pdf")).toBe("a,b,pdf");
  });
});

it("takes the file name after either kind of separator", () => {
  expect(fileNameOf("C:\\docs\\plan.docx")).toBe("plan.docx");
  expect(fileNameOf("/home/u/报告.pdf")).toBe("报告.pdf");
  expect(FALLBACK_SHARED_TAGS).toHaveLength(60);
  expect(new Set(FALLBACK_SHARED_TAGS).size).toBe(60);
});
