// A stand-in for the desktop shell's bridge object in tests: commands answer from a table of
// handlers, and every call is recorded in order.
import { BRIDGE_GLOBAL, type ShellBridge } from "../shell/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

let nextFakeChannelId = 1;

/** The fake bridge's channel: a handler posts the command's messages with `post`. */
export class FakeChannel {
  readonly id = nextFakeChannelId++;
  constructor(private readonly onmessage: (message: unknown) => void) {}
  post(message: unknown): void {
    this.onmessage(message);
  }
}

export interface FakeShell {
  /** Every call in order: commands by name, window operations as "window:<op>:<label>", events as "emit:<label>:<event>". */
  calls: Array<{ name: string; args: Record<string, unknown> }>;
  handle(command: string, handler: Handler): void;
  windowLabels: string[];
  /** Windows that destroy themselves when asked to close. */
  closesOnRequest: Set<string>;
  /** Options of every window created, by label. */
  created: Map<string, Record<string, unknown>>;
  /** Delivers an event to this page's current listeners, as the shell does. */
  emit(event: string, payload: unknown): void;
  /** Asks a window to close as the shell does: its close handler decides; answers when it has. */
  requestClose(label: string): Promise<void>;
  remove(): void;
}

export function installFakeShell(handlers: Record<string, Handler> = {}): FakeShell {
  const table = new Map(Object.entries(handlers));
  const destroyedListeners = new Map<string, () => void>();
  const eventListeners = new Map<string, Set<(payload: unknown) => void>>();
  const closeHandlers = new Map<string, Parameters<ShellBridge["windows"]["onCloseRequested"]>[1]>();
  const fake: FakeShell = {
    calls: [],
    handle: (command, handler) => table.set(command, handler),
    windowLabels: ["main"],
    closesOnRequest: new Set(),
    created: new Map(),
    emit: (event, payload) => [...(eventListeners.get(event) ?? [])].forEach((handler) => handler(payload)),
    requestClose: async (label) => {
      const handler = closeHandlers.get(label);
      let prevented = false;
      if (handler) await handler({ label, preventDefault: () => (prevented = true) });
      if (!prevented) await bridge.windows.destroy(label);
    },
    remove: () => delete (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL],
  };
  const record = (name: string, args: Record<string, unknown> = {}) => {
    fake.calls.push({ name, args });
  };
  const bridge: ShellBridge = {
    invoke: async (command, args) => {
      record(command, args);
      const handler = table.get(command);
      if (!handler) throw `Command ${command} not found`;
      return handler(args);
    },
    invokeText: async (command, args) => JSON.stringify(await bridge.invoke(command, args)),
    invokeInMemory: async (command, args) => new TextEncoder().encode(await bridge.invokeText(command, args)).buffer,
    Channel: FakeChannel,
    listen: async (event, handler) => {
      const handlers = eventListeners.get(event) ?? new Set();
      eventListeners.set(event, handlers.add(handler));
      return () => handlers.delete(handler);
    },
    emitTo: async (label, event, payload) => record(`emit:${label}:${event}`, { payload }),
    window: {
      label: "main",
      minimize: async () => record("window:minimize"),
      toggleMaximize: async () => record("window:toggleMaximize"),
      close: async () => record("window:close"),
      isMaximized: async () => false,
      onResized: async () => () => {},
    },
    windows: {
      list: async () => [...fake.windowLabels],
      create: async (label, options) => {
        record(`window:create:${label}`, { ...options });
        fake.created.set(label, { ...options });
        fake.windowLabels = [...fake.windowLabels, label];
      },
      focus: async (label) => record(`window:focus:${label}`),
      close: async (label) => {
        record(`window:close:${label}`);
        if (fake.closesOnRequest.has(label)) {
          fake.windowLabels = fake.windowLabels.filter((other) => other !== label);
          destroyedListeners.get(label)?.();
        }
      },
      destroy: async (label) => {
        record(`window:destroy:${label}`);
        fake.windowLabels = fake.windowLabels.filter((other) => other !== label);
        closeHandlers.delete(label);
        destroyedListeners.get(label)?.();
      },
      onceDestroyed: async (label, handler) => {
        destroyedListeners.set(label, handler);
        return () => destroyedListeners.delete(label);
      },
      onCloseRequested: async (label, handler) => {
        closeHandlers.set(label, handler);
        return () => closeHandlers.delete(label);
      },
    },
  };
  (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL] = bridge;
  return fake;
}
