// The benchmark's note: about 1 MB of Markdown with 2,000 headings, a code fence every fourth
// section (500) and a formula every tenth (200, half inline, half display) between paragraphs,
// lists, links and tables; the same text on every run. Without a `variant`, its sections repeat a
// few paragraphs, code blocks and formulas. With one, each section's are told apart by the variant
// and the section's number, so that notes of two variants share no paragraph, code block or
// formula and neither gains from what rendering the other kept.
const TARGET_BYTES = 1_000_000;
const HEADINGS = 2000;

const FENCE_BODIES = [
  ["cpp", "#include <vector>\nint sum(const std::vector<int>& xs) {\n  int total = 0;\n  for (int x : xs) total += x;\n  return total;\n}"],
  ["ts", "export function slug(text: string): string {\n  return text.toLowerCase().replace(/\\s+/g, \"-\");\n}"],
  ["python", "def fib(n):\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n    return a"],
  ["json", "{\n  \"name\": \"note\",\n  \"tags\": [\"a\", \"b\"],\n  \"size\": 42\n}"],
  ["bash", "for f in *.md; do\n  wc -l \"$f\"\ndone"],
];

const FORMULA_TEXTS = ["\\frac{a+b}{c^2}", "\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}", "\\int_0^1 x^2\\,dx", "e^{i\\pi} + 1 = 0"];

const PARAGRAPH =
  "Notes link to [another note](other.md), to [[Wiki Target|an alias]] and to https://example.com; " +
  "they hold **bold**, _italic_, `code` and ~~struck~~ words, 中文的句子和标点，and a footnote-like remark.";

const COMMENT_MARKS = { python: "#", bash: "#" };

const utf8 = new TextEncoder();

/** The note; `variant` (a number) makes every paragraph, code block and formula its own. */
export function makeNote({ variant } = {}) {
  const distinct = variant !== undefined;
  const sections = [];
  for (let i = 0; i < HEADINGS; i++) {
    const mark = `${variant}.${i}`;
    const paragraph = distinct ? `${PARAGRAPH} (${mark})` : PARAGRAPH;
    const part = [`${"#".repeat((i % 3) + 1)} Section ${i} 第${i}节`, "", paragraph, ""];
    if (i % 4 === 0) {
      const [language, body] = FENCE_BODIES[(i / 4) % FENCE_BODIES.length];
      part.push("```" + language, distinct ? `${body}\n${COMMENT_MARKS[language] ?? "//"} ${mark}` : body, "```", "");
    }
    if (i % 10 === 0) {
      const formula = FORMULA_TEXTS[(i / 10) % FORMULA_TEXTS.length] + (distinct ? ` + ${variant} + ${i}` : "");
      part.push(i % 20 === 0 ? `Inline $${formula}$ in a sentence.` : `$$\n${formula}\n$$`, "");
    }
    if (i % 7 === 0) part.push("- [ ] open task", "- [x] done task", "", "| a | b |", "| - | - |", "| 1 | 2 |", "");
    sections.push(part.join("\n"));
  }
  let note = sections.join("\n");
  const filler = `\n${PARAGRAPH}\n`;
  const missing = TARGET_BYTES - utf8.encode(note).length;
  if (missing > 0) note += filler.repeat(Math.ceil(missing / utf8.encode(filler).length));
  return note;
}
