// Undoes the escaping that the WYSIWYG editor's Markdown writer adds inside formulas, so that a
// formula saved from that editor renders as the user typed it.

/**
 * `\\alpha` and `\\{` become `\alpha` and `\{`; a backslash before `_`, a backtick, `*`, `~`,
 * `[`, `]` or `#` is dropped; a lone backslash before white space or at the end becomes `\\`, the
 * LaTeX line break that the writer's unescaping would otherwise lose.
 */
export function repairFormulaText(latex: string): string {
  return latex
    .replace(/\\\\(?=[A-Za-z{])/g, "\\")
    .replace(/\\([_`*~[\]#])/g, "$1")
    .replace(/(^|[^\\])\\(?=\s|$)/g, "$1\\\\");
}
