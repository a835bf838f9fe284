// @vitest-environment node
import { describe, expect, it } from "vitest";
import { locationStep, locationTarget } from "./docsLocation";

describe("following the location", () => {
  it.each([
    ["?sample=1&file=/a.md", { kind: "sample", key: "sample" }],
    ["?file=%2Fn%2Fa.md&src=remote&repo=r1", { kind: "file", key: "/n/a.md", path: "/n/a.md", source: "remote", repositoryId: "r1" }],
    ["?file=/n/a.md&src=other", { kind: "file", key: "/n/a.md", path: "/n/a.md", source: "local", repositoryId: null }],
    ["", { kind: "none", key: " " }],
  ])("reads %j", (search, target) => {
    expect(locationTarget(search)).toEqual(target);
  });

  const file = locationTarget("?file=/n/b.md");
  it.each([
    ["the target handled last", file, "/n/b.md", { path: "/n/a.md", isDirty: true, opening: false }, "ignore"],
    ["a location without a note", locationTarget(""), null, { path: "/n/a.md", isDirty: true, opening: false }, "ignore"],
    ["the open note", file, null, { path: "/n/b.md", isDirty: true, opening: false }, "remember"],
    // Back to the open note before another one it was opening has come: that one must not replace it.
    ["the open note while another opens", file, null, { path: "/n/b.md", isDirty: false, opening: true }, "open"],
    ["another note over unsaved changes", file, null, { path: "/n/a.md", isDirty: true, opening: false }, "ask"],
    ["another note", file, null, { path: "/n/a.md", isDirty: false, opening: false }, "open"],
    ["the sample over unsaved changes", locationTarget("?sample=1"), null, { path: null, isDirty: true, opening: false }, "ask"],
  ] as const)("%s", (_case, target, handled, open, step) => {
    expect(locationStep(target, handled, open)).toBe(step);
  });
});
