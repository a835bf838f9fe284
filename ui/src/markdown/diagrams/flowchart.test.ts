// @vitest-environment node
import { describe, expect, it } from "vitest";
import { withoutFlowchartCallbacks } from "./flowchart";

describe("flow chart callbacks", () => {
  it.each([
    ["after the text", "op=>operation: Print it:$print\nst->op", "op=>operation: Print it\nst->op"],
    ["after the type", "op=>operation:$print: Print it", "op=>operation: Print it"],
    ["after the type, without text", "st=>start:$print", "st=>start"],
    ["in both places", "op=>operation:$alert: text:$print", "op=>operation: text"],
    ["on a continued text", "op=>operation: first\nsecond:$print\nst->op", "op=>operation: first\nsecond\nst->op"],
    ["running over the next line", "op=>operation: text:$print\nmore\nst->op", "op=>operation: text\nst->op"],
  ])("are removed when written %s", (_place, source, kept) => {
    expect(withoutFlowchartCallbacks(source)).toBe(kept);
  });

  it.each([
    ["a link", "st=>start: Start:>https://example.org[blank]\ne=>end\nst->e"],
    ["a dollar in the text", "op=>operation: costs $5\nst->op"],
    ["a colon and a dollar on a connection", "st->op: $x\nop(right)->e"],
  ])("leave %s as written", (_case, source) => {
    expect(withoutFlowchartCallbacks(source)).toBe(source);
  });
});
