// Link clicks in the main window: the webview never leaves the application; links meant for a
// new tab go to the system's default handler through the opener. They run in the windows suite's
// program once its main window is on screen (clicks need a window that is shown).
import assert from "node:assert/strict";
import { sleep } from "../lib/webdriver.mjs";
import { waitFor } from "../lib/app.mjs";

const CONTROL = "\uE009";

// Links go into a modal dialog of their own: the top layer keeps them above whatever the page
// shows. Each link counts the clicks that reach it.
async function addLink(app, id, href, target) {
  await app.session.execute(`
    const [id, href, target] = arguments;
    let box = document.getElementById("e2e-links");
    if (!box) {
      box = document.createElement("dialog");
      box.id = "e2e-links";
      document.body.appendChild(box);
      box.showModal();
      window.__clicks = {};
    }
    const link = document.createElement("a");
    link.id = id;
    link.href = href;
    if (target) link.target = target;
    link.textContent = id;
    link.style.cssText = "display:block;padding:6px";
    link.addEventListener("click", () => (window.__clicks[id] = (window.__clicks[id] || 0) + 1));
    box.appendChild(link);`, id, href, target || null);
  return app.session.find(`#${id}`);
}

// Waits until the link `id` has counted one click, and fails if it counted more.
async function clickCounted(app, id) {
  const clicks = await waitFor(() => app.session.execute("return window.__clicks[arguments[0]] || null", id), 5000, `the click on ${id}`);
  assert.equal(clicks, 1, id);
}

async function stillHome(app, url) {
  await sleep(700);
  assert.equal(await app.session.url(), url);
}

export const linkTests = [
  ["a plain click on an https link does not navigate away", async (app) => {
    await app.waitForShownWindow(1280, 800);
    await app.inWindow("main");
    const url = await app.session.url();
    await app.session.click(await addLink(app, "e2e-plain", "https://example.com/plain"));
    await clickCounted(app, "e2e-plain");
    await stillHome(app, url);
    assert.deepEqual(app.openedUrls(), []);
  }],

  ["a target _blank https link goes to the opener", async (app) => {
    await app.inWindow("main");
    const url = await app.session.url();
    await app.session.click(await addLink(app, "e2e-blank", "https://example.com/blank", "_blank"));
    await clickCounted(app, "e2e-blank");
    await waitFor(() => app.openedUrls().includes("https://example.com/blank"), 10000, "the opener");
    await stillHome(app, url);
  }],

  ["a Ctrl-click on an https link goes to the opener", async (app) => {
    await app.inWindow("main");
    await app.session.clickWithKey(await addLink(app, "e2e-ctrl", "https://example.com/ctrl"), CONTROL);
    await clickCounted(app, "e2e-ctrl");
    await waitFor(() => app.openedUrls().includes("https://example.com/ctrl"), 10000, "the opener");
  }],

  ["javascript: and file: links go nowhere", async (app) => {
    await app.inWindow("main");
    const url = await app.session.url();
    await app.session.click(await addLink(app, "e2e-js", "javascript:window.__ran = true"));
    await app.session.click(await addLink(app, "e2e-file", "file:///etc/hostname"));
    await app.session.clickWithKey(await addLink(app, "e2e-file-ctrl", "file:///etc/hostname"), CONTROL);
    for (const id of ["e2e-js", "e2e-file", "e2e-file-ctrl"]) await clickCounted(app, id);
    await app.session.execute(`location.href = "javascript:window.__ran = true"`);
    await stillHome(app, url);
    await app.session.execute(`location.href = "file:///etc/hostname"`);
    await stillHome(app, url);
    assert.equal(await app.session.execute("return window.__ran === true"), false);
    assert.deepEqual(app.openedUrls().filter((u) => !u.startsWith("https://example.com/")), []);
  }],
];
