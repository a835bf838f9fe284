// Windows by label, their permissions, and events between them, in the real program.
import assert from "node:assert/strict";
import { sleep } from "../lib/webdriver.mjs";
import { waitFor } from "../lib/app.mjs";
import { linkTests } from "./links.mjs";

// A page of the application's origin that loads nothing of its own: the bridge is all it has.
const BLANK_PAGE = "/e2e-blank";

async function labels(app) {
  await app.inWindow("main");
  return (await app.invoke("window|get_all_windows")).value.sort();
}

async function createFromMain(app, label) {
  await app.inWindow("main");
  const created = await app.invoke("webview|create_webview_window", { label, url: BLANK_PAGE, title: label, width: 400, height: 300 });
  assert.deepEqual(created, { ok: true, value: null });
  await app.handleOf(label);
}

async function listenIn(app, label, event) {
  await app.inWindow(label);
  await app.session.executeAsync(`
    const [event, done] = arguments;
    window.__got = [];
    window.__BRENLO__.listen(event, (payload) => window.__got.push(payload)).then(() => done(true));`, event);
}

async function received(app, label) {
  await app.inWindow(label);
  return app.session.execute("return window.__got");
}

export default {
  name: "windows and links",
  tests: [
    // First, while the splash is still up (the fallback closes it 10 s after setup).
    ["the splash may close itself but not minimize or drag", async (app) => {
      await app.inWindow("splash");
      assert.deepEqual(await app.invoke("window|minimize"),
        { ok: false, error: 'Command window|minimize is not allowed in window "splash"' });
      assert.equal((await app.invoke("window|start_dragging")).ok, false);
      await app.invokeClosing("window|close");
      await waitFor(async () => !(await labels(app)).includes("splash"), 10000, "the splash to close");
    }],

    ["the main window creates windows; a viewer window may not", async (app) => {
      await createFromMain(app, "mdview-e2e");
      assert.deepEqual(await labels(app), ["main", "mdview-e2e"]);
      await app.inWindow("mdview-e2e");
      const refused = await app.invoke("webview|create_webview_window", { label: "mdview-more", url: BLANK_PAGE });
      assert.deepEqual(refused, { ok: false, error: 'Command webview|create_webview_window is not allowed in window "mdview-e2e"' });
      assert.equal((await app.invoke("opener|open_url", { url: "https://example.com/" })).ok, false);
      assert.deepEqual(await app.invoke("window|toggle_maximize"), { ok: true, value: null });
      assert.deepEqual(await labels(app), ["main", "mdview-e2e"]);
    }],

    ["a refused built-in command changes nothing", async (app) => {
      await app.inWindow("mdview-e2e");
      assert.equal((await app.invoke("window|destroy", { label: "main" })).ok, false);
      assert.equal((await app.invoke("window|set_focus", { label: "main" })).ok, false);
      assert.deepEqual(await labels(app), ["main", "mdview-e2e"]);
    }],

    ["a window whose label matches no pattern has no built-in command but every app command", async (app) => {
      await createFromMain(app, "mdview");
      await app.inWindow("mdview");
      const listen = await app.session.executeAsync(`
        const done = arguments[0];
        window.__BRENLO__.listen("x", () => {}).then(() => done("listening"), (e) => done(e));`);
      assert.equal(listen, 'Command event|listen is not allowed in window "mdview"');
      assert.equal((await app.invoke("ping")).ok, true);
      await app.inWindow("main");
      assert.deepEqual(await app.invoke("window|destroy", { label: "mdview" }), { ok: true, value: null });
    }],

    ["an event emitted to one label reaches only that window", async (app) => {
      await createFromMain(app, "mdview-other");
      for (const label of ["main", "mdview-e2e", "mdview-other"]) await listenIn(app, label, "e2e:note");
      await app.inWindow("main");
      assert.deepEqual(await app.invoke("event|emit_to", { target: "mdview-e2e", event: "e2e:note", payload: { n: 1 } }),
        { ok: true, value: null });
      await waitFor(async () => (await received(app, "mdview-e2e")).length === 1, 5000, "the event");

      // An event to every window follows the first in each window's queue: once it has arrived
      // everywhere, a window holding nothing before it never got the first one.
      await app.inWindow("mdview-other");
      await app.invoke("event|emit", { event: "e2e:note", payload: "all" });
      const expected = { "main": ["all"], "mdview-e2e": [{ n: 1 }, "all"], "mdview-other": ["all"] };
      for (const [label, events] of Object.entries(expected)) {
        const got = await waitFor(async () => {
          const now = await received(app, label);
          return now.at(-1) === "all" ? now : null;
        }, 5000, `the event to all in ${label}`);
        assert.deepEqual(got, events, label);
      }
    }],

    ["a close request goes to the watcher in another window, which decides", async (app) => {
      await app.inWindow("main");
      await app.session.executeAsync(`
        const done = arguments[0];
        window.__closeRequests = 0;
        window.__destroyed = false;
        const windows = window.__BRENLO__.windows;
        windows.onceDestroyed("mdview-other", () => { window.__destroyed = true; })
          .then(() => windows.onCloseRequested("mdview-other", (event) => {
            window.__closeRequests += 1;
            if (window.__closeRequests === 1) event.preventDefault();
          }))
          .then(() => done(true));`);
      await app.inWindow("mdview-other");
      assert.deepEqual(await app.invoke("window|close"), { ok: true, value: null });
      await app.inWindow("main");
      await waitFor(() => app.session.execute("return window.__closeRequests === 1"), 5000, "the close request");
      assert.ok((await labels(app)).includes("mdview-other"), "the first request was cancelled");

      // This time the watcher lets the window close, and the reply goes with it.
      await app.inWindow("mdview-other");
      await app.invokeClosing("window|close");
      await waitFor(async () => !(await labels(app)).includes("mdview-other"), 5000, "the window to close");
      await app.inWindow("main");
      await waitFor(() => app.session.execute("return window.__destroyed"), 5000, "the destroyed event");
    }],

    ["pages stay on the application's origin", async (app) => {
      await app.inWindow("mdview-e2e");
      const before = await app.session.url();
      await app.session.execute(`location.href = "https://example.com/"`);
      await sleep(500);
      await app.session.execute(`window.open("brenlo://localhost/index.html")`);
      await sleep(500);
      assert.equal(await app.session.url(), before);
      assert.deepEqual(await labels(app), ["main", "mdview-e2e"]);
    }],
    ...linkTests,
  ],
};
