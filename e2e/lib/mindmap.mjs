// Helpers for the mind-map page: its editor frame, keys sent to the focused element, the open map.
import { waitFor } from "./app.mjs";

export const KEY = {
  tab: "\uE004", enter: "\uE007", escape: "\uE00C", backspace: "\uE003", control: "\uE009", f2: "\uE032", left: "\uE012", right: "\uE014",
};

// The editor frame, found by the page it shows: its title follows the language.
const FRAME = 'iframe[src^="/kityminder/"]';

/** Makes the editor frame the target of the session's commands. */
export async function enterFrame(app) {
  await app.session.call("POST", "/frame", { id: null });
  await waitFor(() => app.session.execute("return Boolean(document.querySelector(arguments[0]))", FRAME), 20000, "the editor frame");
  const frame = await app.session.find(FRAME);
  await app.session.call("POST", "/frame", { id: { "element-6066-11e4-a52e-4f735466cecf": frame } });
}

/** Clicks the map's root topic, as a user does before typing (the session must be in the frame). */
export async function clickRoot(app) {
  // The topic may still be moving into place after a load: click again until the click lands.
  await waitFor(async () => {
    // Pointer positions count from the window's viewport, not the frame's.
    const [x, y] = await app.session.execute(`
      const box = window.__kmEditor.minder.getRoot().getRenderContainer().node.getBoundingClientRect();
      const frame = window.frameElement.getBoundingClientRect();
      return [Math.round(frame.left + box.left + box.width / 2), Math.round(frame.top + box.top + box.height / 2)];`);
    await app.session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x, y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] });
    await app.session.call("DELETE", "/actions");
    // The frame's own focus counts too: a click that landed on the page's cover leaves the text
    // area focused inside a frame that gets no keys.
    return app.session.execute(
      "return document.hasFocus() && document.activeElement === window.__kmEditor.receiver && window.__kmEditor.minder.getSelectedNode()?.isRoot() === true");
  }, 20000, "the keyboard on the selected root");
}

export const leaveFrame = (app) => app.session.call("POST", "/frame/parent", {});

/** Presses each key (or types each character) in turn; `held` stays down for all of them. */
export async function pressKeys(app, keys, held = null) {
  const actions = [];
  if (held) actions.push({ type: "keyDown", value: held });
  for (const key of keys) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  if (held) actions.push({ type: "keyUp", value: held });
  await app.session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.session.call("DELETE", "/actions");
}

/** The texts of the map's nodes in the frame's editor, depth first (the session must be in the frame). */
export const nodeTexts = (app) => app.session.execute(`
  const minder = window.__kmEditor && window.__kmEditor.minder;
  if (!minder) return null;
  const texts = [];
  minder.getRoot().preTraverse((node) => texts.push(node.getText()));
  return texts;`);

// The page makes a fresh frame for a map only once it has read the map's file, so the frame
// entered right after a click may be the one about to go: each look enters the frame shown now.
export async function waitForMap(app, texts) {
  try {
    await waitFor(async () => {
      await enterFrame(app);
      return JSON.stringify(await nodeTexts(app)) === JSON.stringify(texts);
    }, 20000, `the map ${texts.join(",")}`);
  } catch (error) {
    // What the page shows says which step never came: the address, the read, the frame's load.
    await leaveFrame(app).catch(() => {});
    const page = await app.session.execute(
      "return [location.hash, document.querySelector('[data-testid=mindmap-file]')?.textContent, document.querySelector('[data-testid=mindmap-cover]')?.textContent, document.querySelector('[data-testid=mindmap-error]')?.textContent].join(' | ')")
      .catch((failure) => failure.message);
    throw new Error(`${error.message}; the page: ${page}`);
  }
}

export const selectedText = (app) => app.session.execute(
  "const node = window.__kmEditor?.minder.getSelectedNode(); return node ? node.getText() : null;");

export const isEditing = (app) => app.session.execute("return Boolean(window.__kmEditor?.editing)");

/** The texts of the nodes of a stored map, depth first. */
export function storedTexts(json) {
  const texts = [];
  const walk = (node) => {
    texts.push(node.data.text);
    (node.children ?? []).forEach(walk);
  };
  walk(JSON.parse(json).root);
  return texts;
}
