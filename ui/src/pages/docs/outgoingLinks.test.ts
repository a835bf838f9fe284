// @vitest-environment node
import { describe, expect, it } from "vitest";
import { linkLabel, outgoingLinks } from "./outgoingLinks";

describe("outgoing links", () => {
  it("collects wiki and Markdown links in order, once each, outside code", () => {
    const note = [
      "See [[Plan#goals|the plan]] and [notes](./notes.md) and [[Plan]].",
      "![[embedded.png]] ![image](img/x.png) [site](https://example.org) [mail](mailto:a@b)",
      "[anchor](#top) [proto](//host/x) [doc](report.PDF?x=1) [empty]()",
      "`[[inline]]` and",
      "```",
      "[[fenced]] [f](fenced.md)",
      "```",
      "~~~",
      "[[tilde]]",
      "~~~",
      "[last](sub/last)",
    ].join("\n");
    expect(outgoingLinks(note)).toEqual(["Plan", "./notes.md", "sub/last"]);
  });

  it.each([
    ["./notes.md", "notes"],
    ["sub/Plan.markdown", "Plan"],
    ["x.txt", "x.txt"],
    ["Plan", "Plan"],
  ])("shows %j as %j", (target, label) => {
    expect(linkLabel(target)).toBe(label);
  });
});
