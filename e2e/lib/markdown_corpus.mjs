// Real-world Markdown that is not ours (the READMEs and docs of the front end's npm packages),
// and edits made to it in the WYSIWYG editor of the real window, each checked against the file
// it saves: the saved file must differ from the original by the user's change and nothing else.
import { copyFileSync, readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { READING, waitFor } from "./app.mjs";
import { focusInside, sendKeys } from "./page.mjs";

const MARKDOWN = /\.(md|markdown)$/i;

/** The files under `folder` whose names match `names`, change logs and licences left out, added to `found`. */
export function markdownFiles(folder, found, names = MARKDOWN) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) markdownFiles(path, found, names);
    else if (entry.isFile() && names.test(entry.name) && !/^(changelog|history|license)/i.test(entry.name)) found.push(path);
  }
  return found;
}

/**
 * `count` Markdown files of the packages under `nodeModules` (all when count is 0), of every
 * size: distinct texts, ordered by size and picked evenly across that order, so that the same
 * packages give the same files.
 */
export function markdownCorpus(nodeModules, count = 0) {
  const seen = new Set();
  const files = markdownFiles(nodeModules, [])
    .map((path) => ({ path, text: readFileSync(path, "utf8") }))
    .filter(({ text }) => text.trim() !== "" && !seen.has(text) && seen.add(text))
    .sort((a, b) => a.text.length - b.text.length || (a.path < b.path ? -1 : 1));
  if (count === 0 || count >= files.length) return files.map(({ path }) => path);
  return Array.from({ length: count }, (_, index) => files[Math.floor((index * (files.length - 1)) / (count - 1))].path);
}

/** The name of a file of the corpus: its path in the packages, or its own name when not one of theirs. */
export const corpusName = (file, nodeModules) => (file.startsWith(`${nodeModules}/`) ? file.slice(nodeModules.length + 1) : basename(file));

/** A copy of `source` in `folder` under a name that says where it came from (and `suffix`). */
export function copyInto(folder, source, index, nodeModules, suffix = "") {
  const name = `${String(index).padStart(3, "0")}-${corpusName(source, nodeModules).replace(/[^\w.-]+/g, "_")}${suffix}`;
  const path = join(folder, `${name}.md`);
  copyFileSync(source, path);
  return path;
}

// In the page: puts the cursor where the edit `kind` goes and answers what the edit is, or null
// when the note has no such place. Text blocks found: the first paragraph of the note's own, the
// first table cell (of the header row), the last cell of a table's first body row, the first list
// item or heading with text, the last paragraph of the note's own, each ending in text that is not
// an address shown as itself: text typed at the end of such a link makes a new address of it
// (addresses are recognised while typing). A cell is looked for in the table numbered `table`
// (from 0, in the note's order) when given, else in the first table that has one.
const PLACE_SCRIPT = `
  const [kind, table] = arguments;
  const editor = document.querySelector(".wysiwyg-surface")?.editor;
  if (!editor) return null;
  const { doc } = editor.state;
  const isAddress = (text) => text.marks.some((mark) => mark.type.name === "link" && mark.attrs.href === text.text);
  const endsPlain = (node) => node.lastChild?.isText && !isAddress(node.lastChild);
  const hasText = (node) => node.type.name === "paragraph" && /\\S/.test(node.textContent) && endsPlain(node);
  let block = null;
  if (kind === "lastParagraph") {
    doc.forEach((node, offset) => {
      if (hasText(node)) block = { node, position: offset };
    });
  }
  if (kind === "tableCell" || kind === "bodyCell") {
    const tables = [];
    doc.descendants((node, position) => void (node.type.name === "table" && tables.push({ node, position })));
    for (const { node, position } of table == null ? tables : tables.slice(table, table + 1)) {
      const rowIndex = kind === "tableCell" ? 0 : 1;
      if (node.childCount <= rowIndex) continue;
      const rowPosition = position + 1 + (rowIndex ? node.child(0).nodeSize : 0);
      const cells = [];
      node.child(rowIndex).forEach((cell, offset) => void (cell.firstChild && hasText(cell.firstChild) && cells.push({ node: cell.firstChild, position: rowPosition + offset + 2 })));
      block = (rowIndex ? cells[cells.length - 1] : cells[0]) ?? null;
      if (block) break;
    }
  }
  doc.descendants((node, position, parent) => {
    if (block || kind === "lastParagraph" || kind === "tableCell" || kind === "bodyCell") return false;
    const name = node.type.name;
    if ((kind === "paragraph" || kind === "deleteWord" || kind === "pasteLine") && parent === doc) {
      if (hasText(node)) block = { node, position };
      return false;
    }
    if (kind === "listItem" && (name === "listItem" || name === "taskItem") && node.firstChild && hasText(node.firstChild)) block = { node: node.firstChild, position: position + 1 };
    if (kind === "heading" && name === "heading" && /\\S/.test(node.textContent) && endsPlain(node)) block = { node, position };
    return !block;
  });
  if (!block) return null;
  const end = block.position + block.node.nodeSize - 1;
  const top = doc.resolve(end).before(1);
  if (kind !== "deleteWord") {
    editor.commands.setTextSelection(end);
    return { top, from: end, to: end };
  }
  // A word of plain text, with the space before it.
  let word = null;
  block.node.forEach((child, offset) => {
    if (word || !child.isText || child.marks.length > 0) return;
    const match = / [A-Za-z]{4,}(?=[ ,.;:]|$)/.exec(child.text);
    if (match) word = { from: block.position + 1 + offset + match.index, text: match[0] };
  });
  if (!word) return null;
  editor.commands.setTextSelection({ from: word.from, to: word.from + word.text.length });
  return { top, from: word.from, to: word.from + word.text.length, removed: word.text };
`;

const TYPED = "Q";
const PASTED = "A pasted line.";
const BACKSPACE = "\uE003";
const CONTROL = "\uE009";

/** The edits checked: where each goes and what the user does there. */
export const EDIT_KINDS = ["paragraph", "tableCell", "bodyCell", "listItem", "heading", "lastParagraph", "deleteWord", "pasteLine"];

// What a note's text must hold somewhere for the editor to find a place of each kind in it: a
// table needs a pipe or an HTML table; a list item a line starting with a marker (after any
// indent or quote marks) or an HTML item; a heading a "#", an HTML heading or an underline line
// of "=" or "-". Loose on purpose: a text that passes may still have no place (the page decides),
// but one that fails cannot have one.
const TABLE_TRACE = (text) => /\||<table/i.test(text);
const TRACES = {
  tableCell: TABLE_TRACE,
  bodyCell: TABLE_TRACE,
  listItem: (text) => /^[ \t>]*(?:[-*+]|\d+[.)])(?:[ \t]|$)/m.test(text) || /<li\b/i.test(text),
  heading: (text) => text.includes("#") || /<h[1-6]\b/i.test(text) || /^[ \t>*+\-\d.)]*[=-]+[ \t]*$/m.test(text),
};

/**
 * False when the Markdown `text` plainly has no place for the edit `kind` (see TRACES), so that a
 * note need not be opened and drawn only to find that out; true otherwise.
 */
export const mayHavePlace = (kind, text) => TRACES[kind]?.(text) ?? true;

const pageState = (app) => app.session.execute(`
  const save = document.querySelector('[data-tool="save"]');
  return {
    name: document.querySelector('[data-testid="doc-name"]')?.textContent ?? null,
    view: document.querySelector("[data-view]")?.dataset.view ?? null,
    saveDisabled: save ? save.disabled : null,
    unsaved: Boolean(document.querySelector('[data-testid="unsaved-badge"]')),
    surface: Boolean(document.querySelector(".wysiwyg-surface")?.editor),
    source: Boolean(document.querySelector(".cm-content")),
  };`);

const waitForPage = (app, wanted, what) =>
  waitFor(async () => {
    const now = await pageState(app);
    return Object.entries(wanted).every(([key, value]) => now[key] === value) ? now : null;
  }, 30000, what, READING);

/** Opens the note at `path` in the documents page, in `view`, and waits until its editor is there. */
export async function openInView(app, path, view) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: path, src: "local" })}`);
  await waitForPage(app, { name: path.split("/").pop() }, `the note ${path}`);
  await switchView(app, view);
}

/** Switches the open note to `view`; answers the page's state there. */
export async function switchView(app, view) {
  await waitFor(() => app.session.execute("const button = document.querySelector(arguments[0]); if (!button || button.disabled) return false; button.click(); return true;", `[data-mode="${view}"]`), 20000, `the ${view} button`, READING);
  const ready = view === "wysiwyg" ? { surface: true } : view === "read" ? {} : { source: true };
  return waitForPage(app, { view, ...ready }, `the ${view} view`);
}

/** Whether `at` in `text` lies inside a tag or a link's address, on its line. */
function insideMarkup(text, at) {
  const line = text.slice(text.lastIndexOf("\n", at - 1) + 1, at);
  return /<[A-Za-z/!][^<>]*$/.test(line) || /\]\([^)\s]*$/.test(line);
}

/**
 * Whether `after` is `before` with `inserted` put in at one place, outside any tag and any link's
 * address, or with one stretch removed that reads as `removed` (white space compared as one space:
 * a word's space may be a line break).
 */
export function differsByOnly(before, after, { inserted = "", removed = "" }) {
  let prefix = 0;
  while (prefix < before.length && before[prefix] === after[prefix]) prefix++;
  const length = inserted ? inserted.length : before.length - after.length;
  if (length <= 0 || (inserted && after.length !== before.length + length)) return false;
  const same = (a, b) => a.replace(/\s+/g, " ") === b.replace(/\s+/g, " ");
  // The change may sit anywhere in a run of equal characters before the first difference.
  for (let at = Math.max(0, prefix - length); at <= prefix; at++) {
    if (inserted ? after.slice(at, at + length) === inserted && after.slice(at + length) === before.slice(at) && !insideMarkup(after, at)
      : same(before.slice(at, at + length), removed) && before.slice(at + length) === after.slice(at)) return true;
  }
  return false;
}

const wholeNoteRead = (app) =>
  waitFor(() => app.session.execute(`return document.querySelector('[data-view="wysiwyg"]')?.getAttribute("aria-busy") !== "true"`), 60000, "the whole note read in", READING);

/**
 * Waits until the top-level block at `top` is drawn, scrolling it into view as the user would
 * before typing in it (blocks far from the view are drawn as they come near it), and selects
 * [from, to) there again.
 */
const shownForTyping = (app, { top, from, to }) =>
  waitFor(() => app.session.execute(`
    const [top, from, to] = arguments;
    const editor = document.querySelector(".wysiwyg-surface").editor;
    const block = editor.view.nodeDOM(top);
    if (!block) return false;
    if (block.classList.contains("far-block")) {
      block.scrollIntoView({ block: "center" });
      return false;
    }
    editor.commands.setTextSelection({ from, to });
    return true;`, top, from, to), 30000, "the edited block drawn", READING);

/** How many tables the note open in the WYSIWYG view holds, once all of it is read in. */
export async function tablesInNote(app) {
  await wholeNoteRead(app);
  return app.session.execute(`
    let count = 0;
    document.querySelector(".wysiwyg-surface").editor.state.doc.descendants((node) => void (node.type.name === "table" && count++));
    return count;`);
}

/**
 * Makes the edit `kind` to the note at `path` (open in the WYSIWYG view), saves it and answers
 * null when the saved file differs from `original` by that edit only, "skip" when the note has
 * no place for it, else what went wrong. A cell edit goes in the table numbered `table` when given.
 */
export async function editAndSave(app, path, kind, original, table = undefined) {
  await focusInside(app, ".wysiwyg-surface");
  // A long note's end, and each of its tables, are there once the view has read all of it in.
  if (kind === "lastParagraph" || table !== undefined) await wholeNoteRead(app);
  const place = await app.session.execute(PLACE_SCRIPT, kind, table);
  if (!place) return "skip";
  await shownForTyping(app, place);
  if (kind === "deleteWord") await sendKeys(app, BACKSPACE);
  else if (kind === "pasteLine") await app.session.execute("document.querySelector('.wysiwyg-surface').editor.view.pasteText(arguments[0])", PASTED);
  else await sendKeys(app, TYPED);
  await waitForPage(app, { unsaved: true, saveDisabled: false }, "the note changed");
  await sendKeys(app, [CONTROL, "s"]);
  const saved = await waitFor(() => {
    const text = readFileSync(path, "utf8");
    return text !== original ? text : null;
  }, 30000, `${path} saved`, READING);
  await waitForPage(app, { unsaved: false }, "the note saved");
  const expected = kind === "deleteWord" ? { removed: place.removed } : { inserted: kind === "pasteLine" ? PASTED : TYPED };
  if (differsByOnly(original, saved, expected)) return null;
  return describeDifference(original, saved);
}

/** The first stretch where two texts differ, with a little context. */
export function describeDifference(before, after) {
  let prefix = 0;
  while (prefix < before.length && before[prefix] === after[prefix]) prefix++;
  let suffix = 0;
  while (suffix < Math.min(before.length, after.length) - prefix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix++;
  const from = Math.max(0, prefix - 30);
  return `was ${JSON.stringify(before.slice(from, Math.min(before.length - suffix + 30, from + 200)))}, saved ${JSON.stringify(after.slice(from, Math.min(after.length - suffix + 30, from + 200)))}`;
}
