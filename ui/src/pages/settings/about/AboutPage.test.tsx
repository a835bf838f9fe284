import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "../../../testing/fakeShell";
import { I18nProvider } from "../../../i18n/I18nProvider";
import { useLocaleStore } from "../../../i18n/localeStore";
import { useBackendStatusStore } from "../../../stores/backendStatusStore";
import { useUpdateStore } from "../../../stores/updateStore";
import { AboutPage, BUILD_TAG, PRODUCT_SITE_URL, shownVersion } from "./AboutPage";
import { formatLocalTime } from "./formatLocalTime";

let shell: FakeShell;
let answer: Record<string, unknown>;

const reply = (latest: string, hasUpdate: boolean, pubDate: string | null = null) => ({
  current_version: "0.1.0",
  program_name: "Brenlo Desktop",
  latest_version: latest,
  has_update: hasUpdate,
  notes: [],
  pub_date: pubDate,
  download: { page_url: "https://brenlo.app/download", hash_algorithm: "sha256", hash: null },
  checked_at: "2026-12-14 09:00:00 UTC",
});

const calls = (name: string) => shell.calls.filter((call) => call.name === name).map((call) => call.args);

function renderAbout() {
  render(
    <I18nProvider>
      <AboutPage />
    </I18nProvider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  useLocaleStore.setState({ locale: "zh-CN" });
  useUpdateStore.setState({ autoCheck: false, lastCheckedAt: null, lastResult: null, checking: false, error: null });
  useBackendStatusStore.setState({ status: "online", info: { name: "brenlo-desktop", version: "0.1.0", platform: "linux", arch: "x86_64" } });
  answer = reply("0.2.0", true, "2026-12-01T08:00:00Z");
  shell = installFakeShell({ check_update: () => answer, "opener|open_url": () => null });
});

afterEach(() => {
  cleanup();
  shell.remove();
});

describe("version row", () => {
  it("shows the back end's version after the label and build tag", () => {
    renderAbout();
    expect(screen.getByText("v0.1.0")).toBeTruthy();
    expect(screen.getByText(`Brenlo 桌面程序 Beta 版 ${BUILD_TAG}`, { normalizer: (text) => text })).toBeTruthy();
    expect(BUILD_TAG).toMatch(/^ {2}[0-9a-f]{8}@\d{4}-\d{2}-\d{2}$/);
  });

  it.each([
    ["0.1.0", "v0.1.0"],
    ["v2.0.0", "v2.0.0"],
    [undefined, "-"],
  ])("writes %s as %s", (version, shown) => {
    expect(shownVersion(version)).toBe(shown);
  });
});

describe("update panel", () => {
  it("shows 'never checked', then the newer version with its page after a check", async () => {
    renderAbout();
    expect(screen.getByText("尚未检查")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "立即检查" }));
    expect(await screen.findByText("发现新版本 0.2.0")).toBeTruthy();
    expect(screen.getByText(`发布日期：${formatLocalTime("2026-12-01T08:00:00Z")}`)).toBeTruthy();
    expect(screen.queryByText("尚未检查")).toBeNull();
    // A check asked for with the button announces nothing.
    expect(document.querySelector("#brenlo-notices [role=status]")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "打开更新地址" }));
    await waitFor(() => expect(calls("opener|open_url")).toEqual([{ url: "https://brenlo.app/download" }]));
  });

  it("shows the failure beside the earlier answer", async () => {
    answer = reply("0.1.0", false);
    renderAbout();
    fireEvent.click(screen.getByRole("button", { name: "立即检查" }));
    expect(await screen.findByText("已是最新版本")).toBeTruthy();
    shell.handle("check_update", () => {
      throw "内部错误：请求版本清单 https://u/desktop/update/latest.json 失败：Could not resolve host";
    });
    fireEvent.click(screen.getByRole("button", { name: "立即检查" }));
    expect(await screen.findByText("检查失败：内部错误：请求版本清单 https://u/desktop/update/latest.json 失败：Could not resolve host")).toBeTruthy();
    expect(screen.getByText("已是最新版本")).toBeTruthy();
  });

  it("shows an unreadable publication date as it came", async () => {
    answer = reply("0.3.0", true, "next spring");
    renderAbout();
    fireEvent.click(screen.getByRole("button", { name: "立即检查" }));
    expect(await screen.findByText("发布日期：next spring")).toBeTruthy();
  });

  it("disables the button while a check runs", async () => {
    let release: (value: unknown) => void = () => {};
    shell.handle("check_update", () => new Promise((resolve) => (release = resolve)));
    renderAbout();
    fireEvent.click(screen.getByRole("button", { name: "立即检查" }));
    const running = await screen.findByRole("button", { name: "正在检查..." });
    expect((running as HTMLButtonElement).disabled).toBe(true);
    release(reply("0.1.0", false));
    expect(await screen.findByRole("button", { name: "立即检查" })).toBeTruthy();
  });

  it("stores the automatic check choice", () => {
    renderAbout();
    fireEvent.click(screen.getByRole("checkbox", { name: "自动检查更新（每 24 小时最多一次）" }));
    expect(useUpdateStore.getState().autoCheck).toBe(true);
    expect(JSON.parse(localStorage.getItem("brenlo:update-prefs")!).state.autoCheck).toBe(true);
  });
});

describe("product section", () => {
  it("opens the web site through the opener and ignores a failure", async () => {
    expect(PRODUCT_SITE_URL).toBe("https://brenlo.app");
    shell.handle("opener|open_url", () => {
      throw "no browser";
    });
    renderAbout();
    fireEvent.click(screen.getByRole("button", { name: PRODUCT_SITE_URL }));
    await waitFor(() => expect(calls("opener|open_url")).toEqual([{ url: "https://brenlo.app" }]));
    expect(useUpdateStore.getState().error).toBeNull();
  });
});

describe("formatLocalTime", () => {
  it("keeps what it cannot read and formats the rest in the webview's way", () => {
    expect(formatLocalTime("")).toBe("");
    expect(formatLocalTime("soon")).toBe("soon");
    expect(formatLocalTime("2026-12-14T09:00:00.000Z")).toBe(new Date("2026-12-14T09:00:00.000Z").toLocaleString());
  });
});
