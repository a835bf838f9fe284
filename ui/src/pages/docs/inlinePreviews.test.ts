// @vitest-environment node
import { describe, expect, it } from "vitest";
import { findFormulas, findWikiLinks } from "./inlinePreviews";

describe("inline previews", () => {
  it("finds inline and display formulas", () => {
    expect(findFormulas("a $x^2$ b $$\\frac{1}{2}\n+1$$ c")).toEqual([
      { from: 2, to: 7, source: "x^2", display: false },
      { from: 10, to: 28, source: "\\frac{1}{2}\n+1", display: true },
    ]);
  });

  it("leaves single dollars across lines and formulas in inline code alone", () => {
    expect(findFormulas("$a\nb$")).toEqual([]);
    expect(findFormulas("`$x$` and $y$", [{ from: 0, to: 5 }])).toEqual([{ from: 10, to: 13, source: "y", display: false }]);
  });

  it("marks wiki links without brackets or line breaks inside, and no embed", () => {
    const text = "[[Plan]] [[a\nb]] [[x[y]]] `[[code]]` [[ok|alias]] ![[picture.jpg]] ![[note]]";
    const code = [{ from: 26, to: 36 }];
    expect(findWikiLinks(text, code).map(({ from, to }) => text.slice(from, to))).toEqual(["[[Plan]]", "[[ok|alias]]"]);
    expect(findWikiLinks(text, code).map((link) => link.target)).toEqual(["Plan", "ok"]);
  });
});
