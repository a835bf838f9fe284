import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";

// Each test imports the stores afresh, so they read local storage at creation as on a page load.
async function freshStores() {
  vi.resetModules();
  const layout = await import("./layoutStore");
  const theme = await import("./themeStore");
  const broadcast = await import("./themeBroadcast");
  return { ...layout, ...theme, ...broadcast };
}

let darkListeners: Array<() => void> = [];
let systemDark = false;

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  darkListeners = [];
  systemDark = false;
  vi.stubGlobal("matchMedia", (query: string) => ({
    media: query,
    get matches() {
      return systemDark;
    },
    addEventListener: (_type: string, listener: () => void) => darkListeners.push(listener),
    removeEventListener: () => {},
  }));
});

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  vi.unstubAllGlobals();
});

const setSystemDark = (dark: boolean) => {
  systemDark = dark;
  for (const listener of darkListeners) listener();
};

describe("persisted stores", () => {
  it("write their whole state as {state, version 0} and read it back at creation", async () => {
    const first = await freshStores();
    first.useLayoutStore.getState().toggleSidePanel();
    first.useLayoutStore.getState().setActiveSettingCategory("ui");
    expect(JSON.parse(localStorage.getItem("brenlo:layout")!)).toEqual({
      state: { sidePanelCollapsed: true, outlineCollapsed: false, outlineLocalExpanded: false, activeSettingCategory: "ui" },
      version: 0,
    });
    const second = await freshStores();
    expect(second.useLayoutStore.getState()).toMatchObject({ sidePanelCollapsed: true, activeSettingCategory: "ui" });
  });

  it("merge a partial stored state over the initial values", async () => {
    localStorage.setItem("brenlo:layout", JSON.stringify({ state: { outlineCollapsed: true }, version: 0 }));
    const { useLayoutStore } = await freshStores();
    expect(useLayoutStore.getState()).toMatchObject({ outlineCollapsed: true, sidePanelCollapsed: false, activeSettingCategory: "general" });
  });

  it("ignore a stored state of another version", async () => {
    const report = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("brenlo:layout", JSON.stringify({ state: { sidePanelCollapsed: true }, version: 3 }));
    const { useLayoutStore } = await freshStores();
    expect(useLayoutStore.getState().sidePanelCollapsed).toBe(false);
    expect(report).toHaveBeenCalledWith(expect.stringContaining("couldn't be migrated"));
  });
});

describe("layout", () => {
  it("toggles the outline on the documents route and the local expansion elsewhere; reset restores all", async () => {
    const { useLayoutStore } = await freshStores();
    const layout = useLayoutStore.getState();
    layout.toggleOutlineFor(true);
    layout.toggleOutlineFor(false);
    expect(useLayoutStore.getState()).toMatchObject({ outlineCollapsed: true, outlineLocalExpanded: true });
    useLayoutStore.getState().resetLayout();
    expect(useLayoutStore.getState()).toMatchObject({
      sidePanelCollapsed: false,
      outlineCollapsed: false,
      outlineLocalExpanded: false,
      activeSettingCategory: "general",
    });
  });
});

describe("theme", () => {
  it("follows the system while the preference is system, and broadcasts each change to registered windows", async () => {
    shell = installFakeShell();
    const stores = await freshStores();
    stores.useThemeStore.getState().apply();
    stores.watchSystemTheme();
    stores.startThemeBroadcast();
    stores.registerThemeWindow("pdfannot-12");
    stores.registerThemeWindow("pdfannot-13");
    stores.unregisterThemeWindow("pdfannot-13");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");

    setSystemDark(true);
    expect(stores.useThemeStore.getState().resolved).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(shell.calls).toEqual([{ name: "emit:pdfannot-12:brenlo:theme-changed", args: { payload: "dark" } }]);
  });

  it("ignores the system switch under a fixed preference and persists the choice", async () => {
    const stores = await freshStores();
    stores.watchSystemTheme();
    stores.useThemeStore.getState().setTheme("light");
    setSystemDark(true);
    expect(stores.useThemeStore.getState().resolved).toBe("light");
    expect(JSON.parse(localStorage.getItem("brenlo:theme")!)).toEqual({ state: { preference: "light", resolved: "light" }, version: 0 });
    stores.useThemeStore.getState().setTheme("system");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});
