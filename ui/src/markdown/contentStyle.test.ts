// @vitest-environment node
import { describe, expect, it } from "vitest";
import { harmlessStyle } from "./contentStyle";

describe("a note's style attribute", () => {
  it.each([
    ["a table column's alignment, as written", "text-align:right", "text-align:right"],
    ["typeset formula sizes and offsets", "height:0.6954em;top:-2.655em;margin-right:-0.0556em;", "height:0.6954em;top:-2.655em;margin-right:-0.0556em;"],
    ["colours, fonts and borders", "color: #c00; font-family: 'A;B', serif; border: 1px solid rgb(0 0 0 / 50%)", "color: #c00; font-family: 'A;B', serif; border: 1px solid rgb(0 0 0 / 50%)"],
    ["sizes and arithmetic", "width: calc(50% - 2px); max-width: 300px", "width: calc(50% - 2px); max-width: 300px"],
    ["an offset where the box stands", "position: relative; top: 2px", "position: relative; top: 2px"],
    ["a fixed overlay", "position:fixed;inset:0;z-index:99999;background:red", "background:red"],
    ["a sticky or absolute box", "position: sticky; color: red; position:absolute", "color: red"],
    ["stacking above the frame", "z-index: 2147483647; color: blue", "color: blue"],
    ["a background fetched by url()", "background-image:url(https://host/x);color:red", "color:red"],
    ["url() hidden in a shorthand", "background: red url('https://host/x')", ""],
    ["url() spelt with an escape", "background: \\75 rl(https://host/x)", ""],
    ["url() split by a comment", "background: u/**/rl(https://host/x); color: red", "color: red"],
    ["a property split by a comment", "posi/**/tion: fixed", ""],
    ["image-set and other functions", "background-image: image-set('x.png' 1x); cursor: url(x), auto; width: attr(x)", ""],
    ["an expression or an import", "width: expression(alert(1)); color: red; @import 'x'", "color: red"],
    ["sizes by the window", "width: 100vw; height: 100dvh; min-height: 50vmax; color: red", "color: red"],
    ["transforms, filters and masks", "transform: scale(50); filter: blur(2px); mask: none; clip-path: none", ""],
    ["custom properties and var()", "--x: 1; color: var(--x)", ""],
    ["properties it does not know", "foo: bar; -webkit-user-modify: read-write", ""],
    ["nothing", "", ""],
  ])("keeps %s", (_case, style, kept) => {
    expect(harmlessStyle(style)).toBe(kept);
  });

  it("judges what it keeps the same the second time", () => {
    for (const style of ["position:fixed;color:red;top:1px", "text-align:right", "color: red; background: url(x)"]) {
      const once = harmlessStyle(style);
      expect(harmlessStyle(once)).toBe(once);
    }
  });
});
