// The desktop shell's script API, injected into every page of the application's origin before the
// page's own scripts run. It installs `window.__BRENLO__`; pages test for that object to know
// that they run inside the desktop program.
//
//   invoke(command, args)          -> Promise of the reply; rejects with the error text (a string)
//   invokeText(command, args)      -> as invoke, but resolves to the reply's JSON text unread, for
//                                     a long reply the page reads in slices
//   invokeInMemory(command, args)  -> as invoke, but resolves to the reply's JSON text in UTF-8 as
//                                     an ArrayBuffer the page may transfer to a worker: handed over
//                                     in shared memory through the page extension's receiver (a
//                                     page that uses this sets no receiver of its own), or, where
//                                     the extension is missing, the text reply encoded
//   Channel                        -> new Channel(onmessage): pass it as a command argument; its
//                                     messages arrive in posting order, each as parsed JSON
//   listen(event, handler)         -> Promise of an unlisten function; handler(payload). Reaches
//                                     events emitted to all and events emitted to this window
//   once(event, handler)           -> as listen, for one event
//   emit(event, payload)           -> Promise; to every window
//   emitTo(label, event, payload)  -> Promise; to the window with that label only
//   window.label                   -> this window's label
//   window.minimize() / toggleMaximize() / close() / isMaximized() / startDragging() / setFocus()
//   window.onResized(handler)      -> Promise of an unlisten function
//   windows.list()                 -> Promise of every window's label
//   windows.create(label, options) -> Promise; rejects with the creation error. options: url
//                                     (a page of the application), title, width, height, minWidth,
//                                     minHeight, resizable, center, decorations, shadow, visible,
//                                     focus, alwaysOnTop, skipTaskbar, backgroundColor [r, g, b, a]
//   windows.focus(label) / close(label) / destroy(label) -> Promises
//   windows.onceDestroyed(label, handler)    -> Promise of an unlisten function
//   windows.onCloseRequested(label, handler) -> Promise of an unlisten function. While a handler
//                                     is registered a close request does not close the window:
//                                     handler({label, preventDefault}) runs (it may be async) and
//                                     the window is destroyed afterwards unless it called
//                                     preventDefault(). Destroying needs the destroy permission.
//   dialog, opener                 -> added by the two extension scripts
//
// An element carrying the attribute data-brenlo-drag-region moves the frameless window when
// pressed, and toggles maximize on a double click.
(() => {
  "use strict";
  const IPC_KEY = "__BRENLO_IPC_KEY__";
  const WINDOW_LABEL = "__BRENLO_WINDOW_LABEL__";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.brenlo;
  if (!port || window.__BRENLO__) return;

  function send(command, args) {
    return port.postMessage(JSON.stringify({ key: IPC_KEY, cmd: command, args: args === undefined ? {} : args }));
  }
  function invoke(command, args) {
    return send(command, args).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }
  // The back end writes a reply as {"ok":true,"value":<value>} or {"ok":false,"value":<error>}.
  const OK_REPLY_HEAD = '{"ok":true,"value":';
  function invokeText(command, args) {
    return send(command, args).then((reply) => {
      if (reply.startsWith(OK_REPLY_HEAD)) return reply.slice(OK_REPLY_HEAD.length, -1);
      throw JSON.parse(reply).value;
    });
  }

  // Replies in shared memory: the back end hands the memory file to the page extension's receiver
  // under the request's number, then answers {"length"}; an error comes as the reply alone.
  const bytesWaiting = new Map();
  let nextBytesRequest = 1;
  function receiveBytes(request, buffer) {
    const waiting = bytesWaiting.get(request);
    if (!waiting) return;
    bytesWaiting.delete(request);
    if (buffer instanceof ArrayBuffer) waiting.resolve(buffer);
    else waiting.reject("the reply could not be read from shared memory");
  }
  function invokeInMemory(command, args) {
    const shared = window.__BRENLO_SHARED_BYTES__;
    if (!shared || typeof shared !== "object") {
      return invokeText(command, args).then((text) => new TextEncoder().encode(text).buffer);
    }
    if (shared.receive !== receiveBytes) shared.receive = receiveBytes;
    const request = nextBytesRequest++;
    return new Promise((resolve, reject) => {
      bytesWaiting.set(request, { resolve, reject });
      const message = { key: IPC_KEY, cmd: command, args: args === undefined ? {} : args, memoryReply: request };
      port.postMessage(JSON.stringify(message)).then((reply) => {
        const answer = JSON.parse(reply);
        if (answer.ok) return;
        bytesWaiting.delete(request);
        reject(answer.value);
      }, (error) => {
        bytesWaiting.delete(request);
        reject(String(error));
      });
    });
  }

  // Channels: the back end numbers each channel's messages; they are handed on in that order.
  const channels = new Map();
  let nextChannelId = 1;
  class Channel {
    constructor(onmessage) {
      this.id = nextChannelId++;
      this.onmessage = typeof onmessage === "function" ? onmessage : () => {};
      channels.set(this.id, { channel: this, next: 0, waiting: new Map() });
    }
    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }
  function receiveChannelMessage(id, index, message) {
    const entry = channels.get(id);
    if (!entry) return;
    entry.waiting.set(index, message);
    while (entry.waiting.has(entry.next)) {
      const next = entry.waiting.get(entry.next);
      entry.waiting.delete(entry.next);
      entry.next += 1;
      try {
        entry.channel.onmessage(next);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // Events: handlers live here; the back end knows their ids and where they listen.
  const listeners = new Map();
  let nextHandlerId = 1;
  async function listenFor(event, target, handler) {
    const id = nextHandlerId++;
    listeners.set(id, handler);
    try {
      await invoke("event|listen", { event, target, handler: id });
    } catch (error) {
      listeners.delete(id);
      throw error;
    }
    return () => {
      if (listeners.delete(id)) invoke("event|unlisten", { handler: id }).catch(() => {});
    };
  }
  async function onceFor(event, target, handler) {
    let unlisten = null;
    let fired = false;
    unlisten = await listenFor(event, target, (payload) => {
      if (fired) return;
      fired = true;
      if (unlisten) unlisten();
      handler(payload);
    });
    if (fired) unlisten();
    return unlisten;
  }
  function runEventHandlers(ids, payload) {
    for (const id of ids) {
      const handler = listeners.get(id);
      if (!handler) continue;
      try {
        const result = handler(payload);
        if (result && typeof result.catch === "function") result.catch((error) => console.error(error));
      } catch (error) {
        console.error(error);
      }
    }
  }

  const windowCommand = (command, label) => invoke(`window|${command}`, label === undefined ? {} : { label });

  const currentWindow = Object.freeze({
    label: WINDOW_LABEL,
    minimize: () => windowCommand("minimize"),
    toggleMaximize: () => windowCommand("toggle_maximize"),
    close: () => windowCommand("close"),
    isMaximized: () => windowCommand("is_maximized"),
    startDragging: () => windowCommand("start_dragging"),
    setFocus: () => windowCommand("set_focus"),
    onResized: (handler) => listenFor("brenlo://resized", WINDOW_LABEL, () => handler()),
  });

  const windows = Object.freeze({
    list: () => invoke("window|get_all_windows"),
    create: (label, options) => invoke("webview|create_webview_window", { ...(options || {}), label }),
    focus: (label) => windowCommand("set_focus", label),
    close: (label) => windowCommand("close", label),
    destroy: (label) => windowCommand("destroy", label),
    onceDestroyed: (label, handler) => onceFor("brenlo://destroyed", label, () => handler()),
    onCloseRequested: (label, handler) =>
      listenFor("brenlo://close-requested", label, async () => {
        let prevented = false;
        await handler({ label, preventDefault: () => (prevented = true) });
        if (!prevented) await windowCommand("destroy", label);
      }),
  });

  const api = {
    invoke,
    invokeText,
    invokeInMemory,
    Channel,
    listen: (event, handler) => listenFor(event, null, handler),
    once: (event, handler) => onceFor(event, null, handler),
    emit: (event, payload) => invoke("event|emit", { event, payload: payload === undefined ? null : payload }),
    emitTo: (label, event, payload) =>
      invoke("event|emit_to", { target: label, event, payload: payload === undefined ? null : payload }),
    window: currentWindow,
    windows,
  };
  Object.defineProperty(window, "__BRENLO__", { value: api, enumerable: false });

  // What the back end calls to hand over events and channel messages.
  Object.defineProperty(window, "__BRENLO_DELIVER__", {
    value: Object.freeze({ event: runEventHandlers, channel: receiveChannelMessage }),
    enumerable: false,
  });

  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute("data-brenlo-drag-region")) {
      return;
    }
    event.preventDefault();
    windowCommand(event.detail === 2 ? "internal_toggle_maximize" : "start_dragging").catch(() => {});
  });
})();
