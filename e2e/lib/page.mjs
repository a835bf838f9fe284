// Reading and working the page of the current window as a user would: its text, buttons and links
// found by their label, and the labelled fields of the open dialog.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { READING, waitFor } from "./app.mjs";
import { ELEMENT } from "./webdriver.mjs";

const CONTROL = "\uE009";

/** The folder of the build where the runs keep what is to be looked at afterwards: screenshots, printed files. */
export function artifactFolder(buildDir) {
  const folder = join(buildDir, "e2e-screenshots");
  mkdirSync(folder, { recursive: true });
  return folder;
}

/** Keeps a picture of the current window as `<name>.png` in the build's artifact folder. */
export async function saveScreenshot(app, buildDir, name) {
  writeFileSync(join(artifactFolder(buildDir), `${name}.png`), Buffer.from(await app.session.screenshot(), "base64"));
}

export const pageText = (app) => app.session.execute("return document.body.innerText");
// Waits until the page shows `text`; a time-out says what the page showed last.
export async function waitForText(app, text) {
  let shown = "";
  try {
    return await waitFor(async () => (shown = await pageText(app)).includes(text), 15000, `"${text}"`, READING);
  } catch (error) {
    throw new Error(`${error.message}; the page showed: ${JSON.stringify(shown.slice(0, 400))}`);
  }
}
/**
 * Starts watching the page for an element or text holding `text` to be added, and gives the wait
 * for it. For a notice, which stays a few seconds: on a busy machine it can come and go between two
 * reads of the page, so the watch starts before the step that shows it. A notice already shown
 * before the watch starts does not count.
 */
export async function watchForText(app, text) {
  await app.session.execute(`const text = arguments[0];
    const seen = (window.__textsSeen ??= {});
    seen[text] = false;
    const holds = (node) => (node.textContent ?? "").includes(text);
    const observer = new MutationObserver((mutations) => {
      if (!mutations.some((m) => holds(m.target) && (m.type === "characterData" || [...m.addedNodes].some(holds)))) return;
      seen[text] = true;
      observer.disconnect();
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });`, text);
  return () => waitFor(() => app.session.execute("return window.__textsSeen?.[arguments[0]] === true", text), 15000, `"${text}" shown`, READING);
}
export const waitForNoText = (app, text) =>
  waitFor(async () => !(await pageText(app)).includes(text), 15000, `"${text}" to go`, READING);

// Clicks the element of `selector` inside `within` whose accessible label or text is `label`,
// once it is there and enabled: as a user would, it waits for a page that is still catching up
// with the back end (a busy machine draws late).
export async function click(app, label, { selector = "button, a", within = "body" } = {}) {
  const clickNow = () => app.session.execute(
    `const [selector, within, label] = arguments;
     const scopes = [...document.querySelectorAll(within)];
     const scope = scopes[scopes.length - 1];
     const found = scope && [...scope.querySelectorAll(selector)].find(
       (el) => (el.getAttribute("aria-label") || el.textContent).trim() === label && !el.disabled);
     if (found) found.click();
     return Boolean(found);`,
    selector, within, label);
  await waitFor(clickNow, 15000, `something to click labelled "${label}" in ${within}`, READING);
}

// Clicks the element of `selector` once it is there and enabled.
export const clickWhenEnabled = (app, selector) => waitFor(() => app.session.execute(
  "const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true;", selector),
15000, `something enabled at ${selector}`, READING);

// The id of the input that `labelText` labels in the open dialog; null when there is none.
export const dialogFieldId = (app, labelText) => app.session.execute(
  `const label = [...document.querySelectorAll('[role=dialog] label')].find((l) => l.textContent.trim() === arguments[0]);
   return label ? label.htmlFor : null;`,
  labelText);

// Types into the input of the dialog that `labelText` labels, as the keyboard would, once the
// dialog shows that field (a field that depends on an earlier choice is drawn after it).
export async function typeInto(app, labelText, text) {
  const id = await waitFor(() => dialogFieldId(app, labelText), 15000, `a field labelled "${labelText}"`, READING);
  await typeText(app, await app.session.find(`[id="${id}"]`), text);
}

// Types `keys` into the input or text area `element` over what it holds, as the keyboard would
// (Ctrl+A, then the keys replace the selection), until the field holds `expected` (the keys
// themselves unless they edit). On a heavily loaded machine the engine now and then loses a
// synthesised key: the field is then typed over again, so a step never goes on with a text other
// than the one it meant.
export async function typeText(app, element, keys, expected = keys) {
  const selectAll = [{ type: "keyDown", value: CONTROL }, { type: "keyDown", value: "a" }, { type: "keyUp", value: "a" }, { type: "keyUp", value: CONTROL }];
  await waitFor(async () => {
    await app.session.execute("arguments[0].focus()", { [ELEMENT]: element });
    await app.session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: selectAll }] });
    await app.session.call("DELETE", "/actions");
    await app.session.call("POST", `/element/${element}/value`, { text: keys });
    return (await app.session.call("GET", `/element/${element}/property/value`)) === expected;
  }, 15000, `the field to hold ${JSON.stringify(expected)}`);
}

// Clicks the element of `selector` until the keyboard focus is inside it. Keys sent before the
// element has the focus (a page still settling moves it, a click may land on a cover) reach nothing.
export async function focusInside(app, selector) {
  await waitFor(async () => {
    const focused = () => app.session.execute(
      "const target = document.querySelector(arguments[0]); return document.hasFocus() && target !== null && target.contains(document.activeElement);",
      selector);
    if (await focused()) return true;
    await app.session.click(await app.session.find(selector));
    return focused();
  }, 20000, `the keyboard focus in ${selector}`);
}

/** Keys as the keyboard sends them, to the focused element; a [modifier, key] pair is one chord. */
export async function sendKeys(app, ...sequence) {
  const actions = [];
  for (const key of sequence) {
    if (Array.isArray(key)) {
      const [modifier, pressed] = key;
      actions.push({ type: "keyDown", value: modifier }, { type: "keyDown", value: pressed }, { type: "keyUp", value: pressed }, { type: "keyUp", value: modifier });
    } else {
      for (const char of key) actions.push({ type: "keyDown", value: char }, { type: "keyUp", value: char });
    }
  }
  await app.session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.session.call("DELETE", "/actions");
}

/**
 * Slows the page of the current window as a loaded machine would: from now on its main thread is
 * kept busy `busyMs` of every `everyMs`, so that what the page does in separate tasks (a render
 * React schedules, a timer) comes late and may come together with what follows. Answers the
 * function that ends it.
 */
export async function slowPage(app, busyMs = 40, everyMs = 50) {
  await app.session.execute(`const [busyMs, everyMs] = arguments;
    window.__slowPage = setInterval(() => { const end = performance.now() + busyMs; while (performance.now() < end); }, everyMs);`,
  busyMs, everyMs);
  return () => app.session.execute("clearInterval(window.__slowPage)");
}
