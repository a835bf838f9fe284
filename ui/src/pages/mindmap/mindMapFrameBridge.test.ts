import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MindMapFrameBridge, type MindMapFrameCallbacks } from "./mindMapFrameBridge";

const ORIGIN = "brenlo://localhost";

function setup() {
  const frame = { postMessage: vi.fn() } as unknown as Window & { postMessage: ReturnType<typeof vi.fn> };
  const callbacks: MindMapFrameCallbacks = { onReady: vi.fn(), onLoaded: vi.fn(), onDirty: vi.fn(), onError: vi.fn(), onPictureFailed: vi.fn() };
  const bridge = new MindMapFrameBridge(callbacks, { noReply: "no reply", closed: "closed" }, ORIGIN, 1000);
  bridge.attach(frame);
  const reply = (data: unknown, source: unknown = frame, origin = ORIGIN) =>
    bridge.handleMessage(new MessageEvent("message", { data, origin, source: source as Window }));
  return { frame, callbacks, bridge, reply };
}

describe("mind-map frame bridge", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("reads only its frame's messages on the program's origin and posts only to that origin", () => {
    const { frame, callbacks, bridge, reply } = setup();
    reply({ type: "ready" }, window);
    reply({ type: "ready" }, frame, "https://elsewhere.example");
    reply({ kind: "ready" });
    expect(bridge.ready).toBe(false);
    reply({ type: "ready" });
    expect(bridge.ready).toBe(true);
    expect(callbacks.onReady).toHaveBeenCalledTimes(1);
    bridge.setContent("{}");
    expect(frame.postMessage).toHaveBeenCalledWith({ type: "setData", content: "{}" }, ORIGIN);
  });

  it("answers two content requests in order instead of dropping the first", async () => {
    const { bridge, reply } = setup();
    const first = bridge.requestContent();
    const second = bridge.requestContent();
    reply({ type: "data", content: "one" });
    reply({ type: "data", content: "two" });
    await expect(first).resolves.toBe("one");
    await expect(second).resolves.toBe("two");
  });

  it("matches export replies by format", async () => {
    const { bridge, reply } = setup();
    const png = bridge.requestExport("png");
    const markdown = bridge.requestExport("markdown");
    reply({ type: "exported", format: "markdown", content: "# a" });
    reply({ type: "exported", format: "png", content: "data:image/png;base64,AA==" });
    await expect(markdown).resolves.toBe("# a");
    await expect(png).resolves.toBe("data:image/png;base64,AA==");
  });

  it("fails waiting requests on an error reply, a reset and a time-out", async () => {
    const { callbacks, bridge, reply } = setup();
    const failed = bridge.requestContent();
    reply({ type: "error", message: "思维导图导出失败：boom" });
    await expect(failed).rejects.toThrow("思维导图导出失败：boom");
    expect(callbacks.onError).toHaveBeenCalledWith("思维导图导出失败：boom");

    const closed = bridge.requestExport("json");
    bridge.reset();
    await expect(closed).rejects.toThrow("closed");

    const silent = bridge.requestContent();
    vi.advanceTimersByTime(1000);
    await expect(silent).rejects.toThrow("no reply");
  });
});
