import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, renderHook } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { setCurrentLocale } from "../i18n/locales";
import { AUTO_CHECK_INTERVAL_MS, useUpdateStore } from "./updateStore";
import { useAutomaticUpdateCheck } from "./updateAutoCheck";
// A bound against a hang, not a budget: on a busy machine the first import alone may take seconds.
const PATIENCE = { timeout: 30_000 };

// Each test starts a minute after the one before, so that notices of earlier tests never count
// as repeats.
let testStart = new Date("2026-12-14T09:00:00.000Z").getTime();
const hoursAgo = (hours: number) => new Date(Date.now() - hours * 3_600_000).toISOString();

const answer = (latest: string, hasUpdate: boolean, pageUrl = "https://brenlo.app/download") => ({
  current_version: "0.1.0",
  program_name: null,
  latest_version: latest,
  has_update: hasUpdate,
  notes: [],
  pub_date: null,
  download: { page_url: pageUrl, hash_algorithm: "sha256", hash: null },
  checked_at: "2026-12-14 09:00:00 UTC",
});

let shell: FakeShell;
let next: () => unknown;

const checkCalls = () => shell.calls.filter((call) => call.name === "check_update").length;
const notices = () => [...document.querySelectorAll("#brenlo-notices [role]")].map((n) => [n.getAttribute("role"), n.textContent]);
const stored = () => JSON.parse(localStorage.getItem("brenlo:update-prefs") ?? "null");

beforeEach(() => {
  testStart += 60_000;
  vi.useFakeTimers({ now: testStart, toFake: ["Date"] });
  localStorage.clear();
  document.body.innerHTML = "";
  setCurrentLocale("zh-CN");
  useUpdateStore.setState({ autoCheck: false, lastCheckedAt: null, lastResult: null, checking: false, error: null });
  next = () => answer("0.2.0", true);
  shell = installFakeShell({ check_update: () => next(), "opener|open_url": () => null });
});

afterEach(() => {
  cleanup();
  shell.remove();
  vi.useRealTimers();
});

describe("check", () => {
  it("keeps the answer and its time across restarts, and nothing else", async () => {
    const view = await useUpdateStore.getState().check(true);
    expect(view?.latestVersion).toBe("0.2.0");
    expect(shell.calls).toEqual([{ name: "check_update", args: { edition: "full" } }]);
    const state = useUpdateStore.getState();
    const now = new Date().toISOString();
    expect(state).toMatchObject({ checking: false, error: null, lastResult: view, lastCheckedAt: now });
    expect(stored()).toEqual({ state: { autoCheck: false, lastCheckedAt: now, lastResult: view }, version: 0 });
  });

  it.each([
    ["an hour after the last check", 1, 0],
    ["a day after the last check", 24, 1],
    ["with a stored time in the future", -1, 0],
    ["with a stored time that does not parse", "yesterday-ish", 1],
    ["with no earlier check", null, 1],
  ])("an unforced check %s", async (_case, last, calls) => {
    useUpdateStore.setState({ lastCheckedAt: typeof last === "number" ? hoursAgo(last) : last });
    await useUpdateStore.getState().check();
    expect(checkCalls()).toBe(calls);
  });

  it("checks at once when forced, however recent the last check", async () => {
    useUpdateStore.setState({ lastCheckedAt: hoursAgo(0.01) });
    expect(await useUpdateStore.getState().check(true)).not.toBeNull();
    expect(checkCalls()).toBe(1);
    expect(AUTO_CHECK_INTERVAL_MS).toBe(86_400_000);
  });

  it("never runs two checks at once", async () => {
    let release: (value: unknown) => void = () => {};
    next = () => new Promise((resolve) => (release = resolve));
    const first = useUpdateStore.getState().check(true);
    expect(await useUpdateStore.getState().check(true)).toBeNull();
    release(answer("0.2.0", true));
    expect((await first)?.latestVersion).toBe("0.2.0");
    expect(checkCalls()).toBe(1);
  });

  it("announces a newer version found by an unforced check only", async () => {
    await useUpdateStore.getState().check(true);
    expect(notices()).toEqual([]);
    useUpdateStore.setState({ lastCheckedAt: null });
    await useUpdateStore.getState().check();
    expect(notices()).toEqual([["status", "发现新版本 0.2.0，请在「设置 → 关于」中查看"]]);
  });

  it("says nothing when the unforced check finds no newer version", async () => {
    next = () => answer("0.1.0", false);
    await useUpdateStore.getState().check();
    expect(notices()).toEqual([]);
    expect(useUpdateStore.getState().lastResult?.hasUpdate).toBe(false);
  });

  it("keeps the previous answer and time when a check fails", async () => {
    await useUpdateStore.getState().check(true);
    const before = useUpdateStore.getState();
    vi.setSystemTime(Date.now() + 1000);
    next = () => {
      throw "内部错误：请求版本清单 https://updates/desktop/update/latest.json 失败：Could not resolve host";
    };
    expect(await useUpdateStore.getState().check(true)).toBeNull();
    const after = useUpdateStore.getState();
    expect(after.error).toBe("内部错误：请求版本清单 https://updates/desktop/update/latest.json 失败：Could not resolve host");
    expect(after.checking).toBe(false);
    expect(after.lastResult).toBe(before.lastResult);
    expect(after.lastCheckedAt).toBe(before.lastCheckedAt);
    expect(notices()).toEqual([["alert", after.error]]);
  });

  it("refuses a reply whose download page is not allowed, keeping the earlier answer", async () => {
    await useUpdateStore.getState().check(true);
    const earlier = useUpdateStore.getState().lastResult;
    for (const [page, message] of [
      ["http://brenlo.app/", "download.page_url 必须使用 HTTPS"],
      ["https://evil.test/x", "download.page_url 不在允许的主机白名单内：https://evil.test/x"],
    ]) {
      next = () => answer("9.0.0", true, page);
      expect(await useUpdateStore.getState().check(true)).toBeNull();
      expect(useUpdateStore.getState().error).toBe(message);
      expect(useUpdateStore.getState().lastResult).toBe(earlier);
    }
  });

  it("fails with the wrapper's message outside the desktop shell", async () => {
    shell.remove();
    expect(await useUpdateStore.getState().check(true)).toBeNull();
    expect(useUpdateStore.getState().error).toBe("桌面端桥接对象不存在（window.__BRENLO__）");
  });
});

describe("openUpdatePage", () => {
  it("opens the last answer's page through the opener", async () => {
    await useUpdateStore.getState().check(true);
    await useUpdateStore.getState().openUpdatePage();
    expect(shell.calls.at(-1)).toEqual({ name: "opener|open_url", args: { url: "https://brenlo.app/download" } });
  });

  it("does nothing without an answer", async () => {
    await useUpdateStore.getState().openUpdatePage();
    expect(shell.calls).toEqual([]);
  });

  it("turns a failure of the opener into the error, changing nothing else", async () => {
    await useUpdateStore.getState().check(true);
    const { lastResult, lastCheckedAt } = useUpdateStore.getState();
    shell.handle("opener|open_url", () => {
      throw "no browser";
    });
    await useUpdateStore.getState().openUpdatePage();
    expect(useUpdateStore.getState()).toMatchObject({ error: "no browser", checking: false, lastResult, lastCheckedAt });
    expect(notices().at(-1)).toEqual(["alert", "no browser"]);
  });
});

describe("automatic check", () => {
  const mountFrame = (ready: boolean) => renderHook(({ frameReady }) => useAutomaticUpdateCheck(frameReady), { initialProps: { frameReady: ready } });

  it("runs nothing while automatic checks are off", async () => {
    const frame = mountFrame(true);
    frame.rerender({ frameReady: false });
    frame.rerender({ frameReady: true });
    expect(checkCalls()).toBe(0);
  });

  it("runs once the frame is ready while they are on, and when they are turned on", async () => {
    useUpdateStore.setState({ autoCheck: true });
    const frame = mountFrame(false);
    expect(checkCalls()).toBe(0);
    frame.rerender({ frameReady: true });
    await vi.waitFor(() => expect(useUpdateStore.getState().lastCheckedAt).not.toBeNull(), PATIENCE);
    expect(checkCalls()).toBe(1);
    frame.unmount();

    useUpdateStore.setState({ autoCheck: false, lastCheckedAt: null });
    mountFrame(true);
    useUpdateStore.getState().setAutoCheck(true);
    await vi.waitFor(() => expect(checkCalls()).toBe(2), PATIENCE);
  });

  it("leaves a check within 24 hours of the last one to the button", async () => {
    useUpdateStore.setState({ autoCheck: true, lastCheckedAt: hoursAgo(2) });
    mountFrame(true);
    await Promise.resolve();
    expect(checkCalls()).toBe(0);
  });
});
