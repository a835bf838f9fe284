// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Citation } from "../../lib/commands/ai";
import { draftWithReturnedQuestion, ingestFigures, splitCitationMarkers } from "./chatText";

const citation = (n: number): Citation => ({ n, title: `页面 ${n}`, relative_path: `wiki/concepts/p${n}.md`, excerpt: "" });
const CITED = [citation(1), citation(2), citation(3)];
const shape = (text: string, citations: Citation[]) =>
  splitCitationMarkers(text, citations).map((part) => (part.kind === "citation" ? `<${part.citation.n}>` : part.text));

describe("splitCitationMarkers", () => {
  it.each([
    ["only markers of known citations become buttons", "潮汐[2]与月球[7]。", CITED, ["潮汐", "<2>", "与月球[7]。"]],
    ["adjacent markers stay apart", "[1][3]", CITED, ["<1>", "<3>"]],
    ["without citations everything is text", "见 [1]", [], ["见 [1]"]],
    ["a marker must be digits in brackets", "[a] [ 1] [1", CITED, ["[a] [ 1] [1"]],
    ["leading zeros name no citation", "[01]", CITED, ["[01]"]],
  ])("%s", (_name, text, citations, expected) => {
    expect(shape(text, citations)).toEqual(expected);
  });
});

describe("ingestFigures", () => {
  it.each([
    [{ total: 0, done: 0, skipped: 0, failed: 0 }, { handled: 0, pending: 0, percent: 0 }],
    [{ total: 10, done: 3, skipped: 2, failed: 1 }, { handled: 6, pending: 4, percent: 60 }],
    [{ total: 8, done: 1, skipped: 0, failed: 0 }, { handled: 1, pending: 7, percent: 13 }],
    [{ total: 3, done: 2, skipped: 2, failed: 0 }, { handled: 4, pending: 0, percent: 100 }],
  ])("%o gives %o", (counts, expected) => {
    expect(ingestFigures(counts)).toEqual(expected);
  });
});

describe("draftWithReturnedQuestion", () => {
  it.each([
    ["a blank input takes the question", " \n", "潮汐?", "潮汐?"],
    ["text typed since stays below it", "再问一句", "潮汐?", "潮汐?\n再问一句"],
  ])("%s", (_case, draft, question, expected) => {
    expect(draftWithReturnedQuestion(draft, question)).toBe(expected);
  });
});
