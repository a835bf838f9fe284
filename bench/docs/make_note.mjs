// A fixed-seed note of about the given size: headings, paragraphs in Chinese and Latin text,
// lists, task lists, code fences, formulas, tables and links, as notes of this program hold. Its
// last line is `lastLineOf(title)`, a paragraph that reads the same in the source and rendered.

function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const WORDS = ["知识", "笔记", "链接", "图谱", "文档", "编辑", "notes", "graph", "link", "draft", "markdown", "editor", "渲染", "公式"];

/** The note's last line: plain text, so a view that holds it shows it as written. */
export const lastLineOf = (title) => `${title} ends here.`;

export function makeNote(title, targetBytes, seed = 1) {
  const random = generator(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const sentence = () => Array.from({ length: 14 + Math.floor(random() * 6) }, () => pick(WORDS)).join(" ");
  const lines = [`# ${title}`, ""];
  let bytes = Buffer.byteLength(lines.join("\n"));
  let section = 0;
  const add = (...more) => {
    for (const line of more) {
      lines.push(line);
      bytes += Buffer.byteLength(line) + 1;
    }
  };
  while (bytes < targetBytes) {
    section++;
    add(`## 第 ${section} 节 ${pick(WORDS)}`, "");
    add(`${sentence()}，参见 [[${pick(WORDS)} ${section}]] 与 [说明](./doc-${section}.md)。`, "");
    add(`- ${sentence()}`, `- ${sentence()}`, `- [ ] ${sentence()}`, "");
    add(`行内公式 $x_${section}^2 + y$ 与 **${pick(WORDS)}** 和 \`code\`。`, "");
    if (section % 5 === 0) add("```js", `const value${section} = ${section};`, "```", "");
    if (section % 7 === 0) add("| 列 A | 列 B |", "| --- | --- |", `| ${pick(WORDS)} | ${section} |`, "");
  }
  add(lastLineOf(title));
  return lines.join("\n") + "\n";
}
