// @vitest-environment node
import { describe, expect, it } from "vitest";
import { normalizeVaultAnalysis } from "../../lib/commands/vaultAnalysis";
import { backlinksOf } from "./backlinks";

const analysis = (backlinks: Record<string, string[]>) => normalizeVaultAnalysis({ files: [], graph: { backlinks } });

describe("backlinksOf", () => {
  it.each([
    [{ "people/Ann.md": ["a.md", "projects/plan.md"] }, "people/Ann.md", ["a.md", "projects/plan.md"]],
    [{ "/people/Ann.md": ["/a.md"] }, "people/Ann.md", ["/a.md"]],
    [{ "people/Ann.md": [] }, "people/Ann.md", []],
    [{ "other.md": ["a.md"] }, "people/Ann.md", []],
  ])("in %j the backlinks of %s are %j", (backlinks, path, expected) => {
    expect(backlinksOf(analysis(backlinks), path)).toEqual(expected);
  });
});
