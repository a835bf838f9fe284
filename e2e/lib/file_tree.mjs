// Working the side panel's file tree as a user would: rows found by their path below the root,
// right clicks with the real pointer, the name and delete dialogs.
import assert from "node:assert/strict";
import { READING, waitFor } from "./app.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export const rowSelector = (relPath) => `[role=treeitem][data-rel-path="${relPath}"]`;

export const rowShown = (app, relPath) =>
  app.session.execute("return Boolean(document.querySelector(arguments[0]))", rowSelector(relPath));

export const waitForRow = (app, relPath) => waitFor(() => rowShown(app, relPath), 20000, `the tree row ${relPath}`, READING);

// Opens the folder row `relPath` until its row `child` shows. A click is repeated only while the
// folder still reads as collapsed: on a busy machine the start-up's late drawing can move the row
// from under the pointer, and a click on an open folder would close it again.
export async function openFolder(app, relPath, child) {
  await waitForRow(app, relPath);
  await waitFor(async () => {
    if (await rowShown(app, child)) return true;
    const collapsed = await app.session.execute(
      "return document.querySelector(arguments[0])?.getAttribute('aria-expanded') === 'false'", rowSelector(relPath));
    if (collapsed) await app.session.click(await app.session.find(rowSelector(relPath)));
    return false;
  }, 20000, `the folder ${relPath} open on ${child}`);
}

// A right click with the pointer on the element of `selector`.
async function rightClick(app, selector) {
  const element = await app.session.find(selector);
  await app.session.call("POST", "/actions", {
    actions: [{
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 }, { type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }],
    }],
  });
  await app.session.call("DELETE", "/actions");
}

const menuOpen = (app) => app.session.execute("return Boolean(document.querySelector('[data-testid=tree-context-menu]'))");

// Picks an item of the open context menu by its label.
export async function chooseMenuItem(app, label) {
  await waitFor(() => menuOpen(app), 10000, "the context menu", READING);
  const clicked = await app.session.execute(
    `const item = [...document.querySelectorAll('[data-testid=tree-context-menu] [role=menuitem]')]
       .find((el) => el.textContent.trim() === arguments[0]);
     if (item) item.click();
     return Boolean(item);`, label);
  assert.ok(clicked, `no menu item "${label}"`);
}

const menuItems = (app) => app.session.execute(
  "return [...document.querySelectorAll('[data-testid=tree-context-menu] [role=menuitem]')].map((el) => el.textContent.trim())");

// Opens the context menu of the element of `selector` and answers its items. A menu still open
// from an earlier step is waited out first, so the items are this element's. The right click is
// made again until the menu opens: on a busy machine the window may still be taking its size, or
// the tree still settling, when the first one is made.
export async function openContextMenu(app, selector) {
  await waitFor(async () => !(await menuOpen(app)), 10000, "an earlier context menu to close", READING);
  await waitFor(async () => {
    await rightClick(app, selector);
    return menuOpen(app);
  }, 20000, `the context menu of ${selector}`);
  return menuItems(app);
}

// Puts `text` into the name dialog's field, replacing what it holds, and confirms. The text is
// set as an input event would (the display's keyboard map drops Shift for some characters).
export async function submitName(app, text) {
  await waitFor(() => app.session.execute("return Boolean(document.querySelector('[data-testid=tree-name-dialog] input'))"), 10000, "the name dialog", READING);
  await app.session.execute(`
    const input = document.querySelector('[data-testid=tree-name-dialog] input');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
    input.dispatchEvent(new Event("input", { bubbles: true }));`, text);
  await app.session.execute("document.querySelector('[data-testid=tree-name-dialog] [data-testid=dialog-confirm]').click()");
}

export const dialogOpen = (app, testId) =>
  app.session.execute("return Boolean(document.querySelector(`[data-testid=${arguments[0]}]`))", testId);

export const waitForDialogClosed = (app, testId) =>
  waitFor(async () => !(await dialogOpen(app, testId)), 20000, `the ${testId} to close`, READING);

export const dialogText = (app, testId) =>
  app.session.execute("return document.querySelector(`[data-testid=${arguments[0]}]`)?.innerText ?? null", testId);

// The text of the dialog `testId` once it shows.
export const shownDialogText = (app, testId) => waitFor(() => dialogText(app, testId), 10000, `the ${testId}`, READING);

export async function pressEscape(app) {
  await app.session.call("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
  });
  await app.session.call("DELETE", "/actions");
}
