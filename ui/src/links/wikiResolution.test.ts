// @vitest-environment node
import { describe, expect, it } from "vitest";
import { resolveWikiTarget, wikiLinkTarget } from "./wikiResolution";

// The cases the vault's link graph is specified with; the graph's own tests hold the same vault.
describe("resolveWikiTarget", () => {
  const vault = ["Notes/Alpha.md", "a/sub/n.md", "b/n.md", "people/Ann.md", "x/a.b.md", "x/n.md", "y/n.md", "z/README.MD"];

  it.each([
    ["notes/alpha", "Notes/Alpha.md"],          // by path, any letter case, ".md" added
    ["z/README.MD", "z/README.MD"],             // by path as written
    ["y/n", "y/n.md"],                          // by path before by name
    ["Ann", "people/Ann.md"],                   // by name
    ["n", "a/sub/n.md"],                        // by name: the first in path order
    ["sub/n", "a/sub/n.md"],                    // by name with the folder as a hint
    ["ub/n", "a/sub/n.md"],                     // the hint is a plain suffix of the folder
    ["c/n", "a/sub/n.md"],                      // a hint no folder ends with: the first
    ["a.b", "x/a.b.md"],                        // no note named "a": by path suffix
    ["Nobody", null],
    ["", null],
  ])("%s resolves to %s", (target, expected) => {
    expect(resolveWikiTarget(target, vault)).toBe(expected);
  });
});

describe("wikiLinkTarget", () => {
  it.each([
    ["Ann", "Ann"],
    [" people/Ann.md#intro ", "people/Ann"],
    ["x.Markdown", "x"],
    ["a.b", "a.b"],
  ])("%s is resolved as %s", (written, target) => {
    expect(wikiLinkTarget(written)).toBe(target);
  });
});
