// A stand-in for the desktop shell's bridge object in tests: commands answer from a table of
// handlers, and every call is recorded in order.
import { BRIDGE_GLOBAL, type ShellBridge } from "../shell/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  /** Every call in order: commands by name, window operations as "window:<op>:<label>", events as "emit:<label>:<event>". */
  calls: Array<{ name: string; args: Record<string, unknown> }>;
  handle(command: string, handler: Handler): void;
  windowLabels: string[];
  /** Windows that destroy themselves when asked to close. */
  closesOnRequest: Set<string>;
  remove(): void;
}

export function installFakeShell(handlers: Record<string, Handler> = {}): FakeShell {
  const table = new Map(Object.entries(handlers));
  const destroyedListeners = new Map<string, () => void>();
  const fake: FakeShell = {
    calls: [],
    handle: (command, handler) => table.set(command, handler),
    windowLabels: ["main"],
    closesOnRequest: new Set(),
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
    listen: async () => () => {},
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
      },
      onceDestroyed: async (label, handler) => {
        destroyedListeners.set(label, handler);
        return () => destroyedListeners.delete(label);
      },
    },
  };
  (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL] = bridge;
  return fake;
}
