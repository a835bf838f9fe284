// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dropKeptResults, memoize } from "./memoize";

describe("memoize", () => {
  function counted(capacity: number) {
    const computed: string[] = [];
    const lengthOf = memoize(
      (text: string, unit: string) => {
        computed.push(`${unit}:${text}`);
        if (text === "bad") throw new Error("bad");
        return `${text.length}${unit}`;
      },
      (text, unit) => `${unit}\n${text}`,
      capacity,
    );
    return { lengthOf, computed };
  }

  it("answers a repeated call from what it kept, under the whole key", () => {
    const { lengthOf, computed } = counted(10);
    expect([lengthOf("ab", "b"), lengthOf("ab", "b"), lengthOf("ab", "c")]).toEqual(["2b", "2b", "2c"]);
    expect(computed).toEqual(["b:ab", "c:ab"]);
  });

  it("drops the oldest result beyond its capacity and keeps nothing from a call that throws", () => {
    const { lengthOf, computed } = counted(2);
    lengthOf("a", "u");
    lengthOf("b", "u");
    lengthOf("c", "u");
    lengthOf("c", "u");
    lengthOf("b", "u");
    lengthOf("a", "u");
    expect(() => lengthOf("bad", "u")).toThrow("bad");
    expect(() => lengthOf("bad", "u")).toThrow("bad");
    expect(computed).toEqual(["u:a", "u:b", "u:c", "u:a", "u:bad", "u:bad"]);
  });

  it("computes anew after every cache is dropped, and keeps up to its capacity again from empty", () => {
    const first = counted(2);
    const second = counted(2);
    first.lengthOf("a", "u");
    first.lengthOf("b", "u");
    second.lengthOf("x", "u");
    dropKeptResults();
    first.lengthOf("a", "u");
    first.lengthOf("c", "u");
    first.lengthOf("a", "u");
    second.lengthOf("x", "u");
    expect(first.computed).toEqual(["u:a", "u:b", "u:a", "u:c"]);
    expect(second.computed).toEqual(["u:x", "u:x"]);
  });
});
