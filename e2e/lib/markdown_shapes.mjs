// Notes of the shapes real READMEs hold that the WYSIWYG editor has to keep byte for byte: HTML
// tables and blocks of 2-5 KB, tables of linked pictures with a short last row, list items of
// links whose text ends in code, links inside raw HTML, a long list of reference links, and pipe
// tables padded to line up whose cells hold "<p/>", "<br>" and wiki links. Each
// has a title, a first paragraph, a list, a table and a last paragraph, so that every edit of the
// corpus check finds its place in or next to the shape.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const range = (count) => Array.from({ length: count }, (_, index) => index);

function htmlTable(rows) {
  const row = (at) => [
    "  <tr>",
    `    <td align="center" width="120"><kbd>Ctrl</kbd>+<kbd>${String.fromCharCode(65 + (at % 26))}</kbd></td>`,
    `    <td valign="top" title="what key ${at} does">Opens panel ${at}<br/>and keeps it open</td>`,
    at % 5 === 0 ? `    <td colspan="1" align="right"><code>open(${at})</code> run</td>` : `    <td align="right">see <a href="#panel-${at}" title="Panel ${at}">panel ${at}</a> below</td>`,
    "  </tr>",
  ].join("\n");
  return ["<table>", '  <tr><th align="left">Key</th><th>Action</th><th width="30%">Notes</th></tr>', ...range(rows).map(row), "</table>"].join("\n");
}

// A contributors' table: each cell a linked picture over a name, the last row shorter than the others.
function pictureTable(people) {
  const cell = (at) =>
    `      <td align="center" valign="top" width="14.28%"><a href="https://example.com/people/${at}"><img src="https://example.com/avatars/${at}.png?s=100" width="100px;" alt="Person ${at}"/><br /><sub><b>Person ${at}</b></sub></a><br /><a href="https://example.com/commits?author=${at}" title="Code">💻</a></td>`;
  const rows = range(Math.ceil(people / 7)).map((row) => ["    <tr>", ...range(Math.min(7, people - row * 7)).map((at) => cell(row * 7 + at)), "    </tr>"].join("\n"));
  return ["<!-- CONTRIBUTORS:START -->", "<table>", "  <tbody>", ...rows, "  </tbody>", "</table>", "", "<!-- CONTRIBUTORS:END -->"].join("\n");
}

const centredHeader = () => [
  '<p align="center">',
  '  <img src="https://example.com/logo.png" width="240" alt="Widget logo"/>',
  "</p>",
  '<h1 align="center">Widget</h1>',
  '<p align="center">',
  "  <b>Fast</b> widgets for every page, small &amp; friendly<br/>",
  "  <sub>Made with care by the widget people</sub>",
  "</p>",
  '<p align="center">',
  ...range(24).map((at) => `  <a href="https://example.com/badges/${at}" title="Badge ${at}"><img src="https://example.com/badge-${at}.svg" alt="badge ${at}"/></a>`),
  "</p>",
].join("\n");

const linkCodeList = () => range(30).map((at) => `* [Using \`option${at}\`](#using-option${at})`).join("\n");

const referenceList = () => [
  ...range(40).map((at) => (at % 6 === 2 ? `* [Term ${at}][] and what it means, told\n  over a second line` : `* [Term ${at}][]`)),
  "",
  ...range(40).map((at) => `[Term ${at}]: https://example.com/terms/${at}`),
].join("\n");

// A help page's table: columns padded to `width` (one body row to `wideRow` when given), cells
// of two or three paragraphs split by "<p/>", line breaks and wiki links.
function paddedTable(rows, width, wideRow = -1) {
  const line = (cells, pad) => `| ${cells.map((cell) => cell.padEnd(pad)).join(" | ")} |`;
  const body = (at) => [
    `Option ${at}`,
    at % 3 === 0 ? `Turns ${at} on<p/>see [[Settings#Option ${at}|settings]]` : at % 3 === 1 ? `Keeps ${at}<br>as it was<p/>then [[Help]]` : `Sets ${at}<p/>\`value\`<p/>once`,
  ];
  return [
    line(["Option", "What it does"], width),
    `| ${"-".repeat(width)} | ${"-".repeat(width)} |`,
    ...range(rows).map((at) => line(body(at), at === wideRow ? 290 : width)),
  ].join("\n");
}

const pipeTable = "| Name | Value |\n|------|-------|\n| size | small |\n| kind | plain |";

/** A note around `shape`, with each edit's place; `first` comes before its title (a README's header). */
const note = (title, shape, first = "") =>
  `${first ? `${first}\n\n` : ""}# ${title}\n\nA first paragraph of the ${title} note.\n\n${shape}\n\n## Usage\n\n* install it\n* run it\n\n${pipeTable}\n\nA paragraph near the end of the note.\n`;

/** The shape notes by name. */
export const SHAPE_NOTES = {
  "html-table-20-rows": () => note("HTML table", htmlTable(20)),
  "html-table-30-rows": () => note("HTML table", htmlTable(30)),
  "html-table-of-pictures": () => note("Contributors", pictureTable(25)),
  "html-header": () => note("Widget", "Widgets are small.", centredHeader()),
  "links-ending-in-code": () => `# Contents\n\n${linkCodeList()}\n\nA paragraph near the end of the note.\n`,
  "links-in-raw-html": () =>
    note(
      "HTML links",
      '| Call | Result |\n|---|---|\n| <a href="https://example.com/api#Run">Run</a> | <code>run() → <a href="https://example.com/api#Result">Result</a></code> |\n\n* Returns <code>f() → <a href="https://example.com/api#Support">Support</a></code>',
      'Call <code>f() → <a href="https://example.com/api#Support">Support</a></code>',
    ).replace("A paragraph near the end of the note.", 'Near the end, see <code>g() → <a href="https://example.com/api#More">More</a></code>'),
  "reference-links": () => note("Glossary", referenceList()),
  "padded-table-1-row": () => note("Options", paddedTable(1, 300)),
  "padded-table-6-rows": () => note("Options", paddedTable(6, 120)),
  "padded-table-8-rows": () => note("Options", paddedTable(8, 60)),
  "padded-table-12-rows": () => note("Options", paddedTable(12, 30)),
  "padded-table-one-wide-row": () => note("Options", paddedTable(8, 40, 3)),
};

/** The names of the shape notes of padded pipe tables. */
export const PADDED_TABLES = Object.keys(SHAPE_NOTES).filter((name) => name.startsWith("padded-table-"));

/** Writes the shape notes `names` (all by default) into `folder`; answers their paths. */
export function writeShapeNotes(folder, names = Object.keys(SHAPE_NOTES)) {
  mkdirSync(folder, { recursive: true });
  return names.map((name) => [name, SHAPE_NOTES[name]]).map(([name, make]) => {
    const path = join(folder, `${name}.md`);
    writeFileSync(path, make());
    return path;
  });
}
