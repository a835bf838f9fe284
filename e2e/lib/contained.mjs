// Checks that what a note or an answer holds stays in its own box: a listening socket that
// content points at and must never hear from, and the frame's elements that must stay shown and on
// top of whatever the content draws.
import { createServer } from "node:net";
import { waitFor } from "./app.mjs";

/** A socket on the loopback address that counts the connections it is offered. */
export class ListeningSocket {
  static async start() {
    const socket = new ListeningSocket();
    await new Promise((resolve) => socket.server.listen(0, "127.0.0.1", resolve));
    return socket;
  }

  constructor() {
    this.connections = 0;
    this.sockets = new Set();
    this.server = createServer((connection) => {
      this.connections += 1;
      this.sockets.add(connection);
      connection.on("close", () => this.sockets.delete(connection));
      connection.on("error", () => {});
    });
  }

  /** An https address on this socket: the one scheme the page's policy lets images load from. */
  address(path) {
    return `https://127.0.0.1:${this.server.address().port}/${path}`;
  }

  close() {
    for (const connection of this.sockets) connection.destroy();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

/**
 * Waits until every fetch the shown content could have started has reached the network: the style
 * of every element is resolved (background images are requested then), and an image the test
 * loads afterwards has reached a socket of its own (a fresh one: the engine queues a new request
 * behind a connection to the same address that never completed).
 */
export async function settleFetches(app) {
  const sentinel = await ListeningSocket.start();
  try {
    await app.session.execute(`
      for (const element of document.querySelectorAll("*")) getComputedStyle(element).backgroundImage;
      document.body.getBoundingClientRect();
      new Image().src = arguments[0];`, sentinel.address("after.png"));
    await waitFor(() => sentinel.connections > 0, 15000, "the sentinel image's request");
  } finally {
    await sentinel.close();
  }
}

/**
 * For each selector, whether its element is shown and the element at its centre is its own:
 * {selector: "on top"} when it is, else what is wrong.
 */
export const frameState = (app, selectors) => app.session.execute(`
  const state = {};
  for (const selector of arguments[0]) {
    const element = document.querySelector(selector);
    if (!element) { state[selector] = "missing"; continue; }
    const box = element.getBoundingClientRect();
    const shown = element.checkVisibility({ visibilityProperty: true, opacityProperty: true }) && box.width > 0 && box.height > 0;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    state[selector] = !shown ? "hidden" : element.contains(hit) ? "on top" : "covered by " + (hit ? hit.outerHTML.slice(0, 120) : "nothing");
  }
  return state;`, selectors);

/** Waits for a notice holding `text`, and answers where it shows: {shown, inContent}. */
export async function noticeShown(app, text) {
  return waitFor(() => app.session.execute(`
    const notice = [...document.querySelectorAll("[role=alert], [role=status]")].find((element) => element.textContent.includes(arguments[0]));
    if (!notice) return null;
    const box = notice.getBoundingClientRect();
    return {
      shown: notice.checkVisibility({ visibilityProperty: true }) && box.width > 0 && box.bottom > 0 && box.top < innerHeight,
      inContent: notice.closest(".markdown-body, [data-view], .markdown-preview") !== null,
    };`, text), 15000, `the notice "${text}"`);
}

/** Clicks the first SVG text reading `label` (a drawn diagram's node) as a pointer would. */
export const clickDiagramText = (app, label) => app.session.execute(`
  const text = [...document.querySelectorAll("svg text")].find((element) => element.textContent.trim() === arguments[0]);
  if (!text) return false;
  text.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, view: window }));
  return true;`, label);
