// The page side of the desktop shell: the one file that knows how the shell's script bridge looks.
//
// Inside the desktop shell every page of the app's origin carries a bridge object on `window`,
// injected as a user script before the page's own scripts run. Outside it (a plain browser) the
// object is missing: `isDesktopShell` is false and every call below fails with a plain Error.
//
// The bridge object, as the shell injects it:
//   invoke(command, args)        -> Promise of the reply; rejects with the error text (a string)
//   invokeText(command, args)    -> as invoke, but resolves to the reply's JSON text, unread
//   invokeInMemory(command, args)-> as invoke, but resolves to the reply's JSON text in UTF-8 as an
//                                   ArrayBuffer (handed over in shared memory where the shell can)
//   listen(event, handler)       -> Promise of an unlisten function; handler gets the payload
//   Channel                      -> new Channel(onmessage): passed as a command argument, it
//                                   receives the command's messages in posting order, parsed
//   emitTo(label, event, payload)-> Promise; delivers to the webview of one window label
//   window.label                 -> the current window's label
//   window.minimize() / toggleMaximize() / close() / isMaximized() -> Promises
//   window.onResized(handler)    -> Promise of an unlisten function
//   windows.list()               -> Promise of every window's label
//   windows.create(label, options) -> Promise; rejects with the creation error
//   windows.focus(label) / close(label) / destroy(label) -> Promises
//   windows.onceDestroyed(label, handler) -> Promise of an unlisten function
//   windows.onCloseRequested(label, handler) -> Promise of an unlisten function; see below
type Unlisten = () => void;

/** A page end of a back-end channel; the shell sends it to a command as a reference. */
export interface ShellChannel {
  readonly id: number;
}

/** How a window created from a page looks; `url` names a page of the application. */
export interface WindowCreateOptions {
  url: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  resizable?: boolean;
  center?: boolean;
  decorations?: boolean;
  shadow?: boolean;
  focus?: boolean;
  /** Red, green, blue and alpha, 0 to 255 each. */
  backgroundColor?: [number, number, number, number];
}

export interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  invokeText(command: string, args: Record<string, unknown>): Promise<string>;
  invokeInMemory(command: string, args: Record<string, unknown>): Promise<ArrayBuffer>;
  Channel: new (onmessage: (message: unknown) => void) => ShellChannel;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
  window: {
    label: string;
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    close(): Promise<void>;
    isMaximized(): Promise<boolean>;
    onResized(handler: () => void): Promise<Unlisten>;
  };
  windows: {
    list(): Promise<string[]>;
    create(label: string, options: WindowCreateOptions): Promise<void>;
    focus(label: string): Promise<void>;
    close(label: string): Promise<void>;
    destroy(label: string): Promise<void>;
    onceDestroyed(label: string, handler: () => void): Promise<Unlisten>;
    onCloseRequested(label: string, handler: (request: CloseRequest) => Promise<void> | void): Promise<Unlisten>;
  };
}

/**
 * A close request of a window that has a close handler. The window is destroyed once the handler
 * has finished, unless the handler called preventDefault().
 */
export interface CloseRequest {
  label: string;
  preventDefault(): void;
}

/** Name of the bridge object on `window`. */
export const BRIDGE_GLOBAL = "__BRENLO__";

/** Attribute that makes an element a handle for moving the frameless window. */
export const DRAG_REGION_ATTRIBUTE = "data-brenlo-drag-region";

function bridgeOrNull(): ShellBridge | null {
  if (typeof window === "undefined") return null;
  const value = (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL];
  return value && typeof value === "object" ? (value as ShellBridge) : null;
}

/** True when the page runs inside the desktop shell (its bridge object is present). */
export function isDesktopShell(): boolean {
  return bridgeOrNull() !== null;
}

function bridge(): ShellBridge {
  const found = bridgeOrNull();
  if (!found) throw new Error(`桌面端桥接对象不存在（window.${BRIDGE_GLOBAL}）`);
  return found;
}

/** Sends one command to the back end. A refusal rejects with the back end's error text. */
export async function shellInvoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  return bridge().invoke(command, args);
}

/** As shellInvoke, but resolves to the reply's JSON text as UTF-8 bytes, for a long reply read in a worker. */
export async function shellInvokeInMemory(command: string, args: Record<string, unknown>): Promise<ArrayBuffer> {
  return bridge().invokeInMemory(command, args);
}

/**
 * Opens a channel whose messages the back end posts to `onMessage`, in posting order, each as
 * parsed JSON. Pass the result as a command's `channel` argument.
 */
export function openShellChannel(onMessage: (message: unknown) => void): ShellChannel {
  return new (bridge().Channel)(onMessage);
}

/** Subscribes to a shell event; resolves to the function that ends the subscription. */
export async function listenEvent(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return bridge().listen(event, handler);
}

/** Sends an event to the window with the given label only. */
export async function emitToLabel(label: string, event: string, payload: unknown): Promise<void> {
  return bridge().emitTo(label, event, payload);
}

/** Operations on the window that shows this page. */
export const currentWindow = {
  minimize: async () => bridge().window.minimize(),
  toggleMaximize: async () => bridge().window.toggleMaximize(),
  close: async () => bridge().window.close(),
  isMaximized: async () => bridge().window.isMaximized(),
  onResized: async (handler: () => void) => bridge().window.onResized(handler),
};

/** Operations on the application's windows by label. */
export const appWindows = {
  list: async () => bridge().windows.list(),
  create: async (label: string, options: WindowCreateOptions) => bridge().windows.create(label, options),
  focus: async (label: string) => bridge().windows.focus(label),
  close: async (label: string) => bridge().windows.close(label),
  destroy: async (label: string) => bridge().windows.destroy(label),
  onceDestroyed: async (label: string, handler: () => void) => bridge().windows.onceDestroyed(label, handler),
  onCloseRequested: async (label: string, handler: (request: CloseRequest) => Promise<void> | void) =>
    bridge().windows.onCloseRequested(label, handler),
};

/** Asks a yes/no question in the shell's native dialog; resolves to the user's answer. */
export async function askNativeConfirm(message: string): Promise<boolean> {
  return (await bridge().invoke("dialog|confirm", { message })) === true;
}
