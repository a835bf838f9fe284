import { afterEach, describe, expect, it, vi } from "vitest";
import { AppError } from "../invoke";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { assertUpdatePageUrl, checkForUpdate, readUpdateResult, openUpdatePageUrl, UPDATE_PAGE_HOSTS } from "./update";

const reply = (download: Record<string, unknown> | undefined, extra: Record<string, unknown> = {}) => ({
  current_version: "0.1.0",
  program_name: "Brenlo Desktop",
  latest_version: "0.2.0",
  has_update: true,
  notes: [{ type: "fix", text: "a" }],
  pub_date: "2026-12-01",
  download,
  checked_at: "2026-12-14 09:00:00 UTC",
  ...extra,
});

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  shell = undefined;
});

describe("the build's page hosts", () => {
  it("are the back end's default list", () => {
    expect(UPDATE_PAGE_HOSTS).toEqual(["brenlo.app", "www.brenlo.app"]);
  });
});

describe("assertUpdatePageUrl", () => {
  it.each([
    ["an allowed https page", "https://brenlo.app/download", null],
    ["upper case and a port", "HTTPS://WWW.BRENLO.APP:8443/x", null],
    ["an empty address", "", "更新清单缺少 download.page_url"],
    ["no address", undefined, "更新清单缺少 download.page_url"],
    ["text that is no URL", "brenlo.app/download", "download.page_url 不是合法 URL：brenlo.app/download"],
    ["plain http", "http://brenlo.app/", "download.page_url 必须使用 HTTPS"],
    ["a subdomain", "https://dl.brenlo.app/x", "download.page_url 不在允许的主机白名单内：https://dl.brenlo.app/x"],
    ["user info naming an allowed host", "https://brenlo.app@evil.test/", "download.page_url 不在允许的主机白名单内：https://brenlo.app@evil.test/"],
  ])("%s", (_case, address, message) => {
    const check = () => assertUpdatePageUrl(address, "download.page_url");
    if (message === null) {
      expect(check).not.toThrow();
      return;
    }
    expect(check).toThrow(message);
    try {
      check();
    } catch (error) {
      expect(error).toBeInstanceOf(AppError);
      expect((error as AppError).command).toBe("check_update");
    }
  });
});

describe("readUpdateResult", () => {
  it("maps every member to camelCase", () => {
    expect(readUpdateResult(reply({ page_url: "https://brenlo.app/d", hash_algorithm: "sha256", hash: "ab" }))).toEqual({
      currentVersion: "0.1.0",
      programName: "Brenlo Desktop",
      latestVersion: "0.2.0",
      hasUpdate: true,
      notes: [{ type: "fix", text: "a" }],
      pubDate: "2026-12-01",
      download: { pageUrl: "https://brenlo.app/d", hashAlgorithm: "sha256", hash: "ab" },
      checkedAt: "2026-12-14 09:00:00 UTC",
    });
  });

  it("gives missing members their defaults", () => {
    vi.useFakeTimers({ now: new Date("2026-12-14T09:00:00.123Z") });
    try {
      expect(readUpdateResult({ download: { page_url: "https://brenlo.app/", hash: null }, notes: [{}], pub_date: null })).toEqual({
        currentVersion: "0.1.0",
        programName: null,
        latestVersion: "",
        hasUpdate: false,
        notes: [{ type: "note", text: "" }],
        pubDate: null,
        download: { pageUrl: "https://brenlo.app/", hashAlgorithm: null, hash: null },
        checkedAt: "2026-12-14T09:00:00.123Z",
      });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["no download", undefined, "更新清单缺少 download.page_url"],
    ["an empty page", { page_url: "" }, "更新清单缺少 download.page_url"],
    ["an http page", { page_url: "http://brenlo.app/" }, "download.page_url 必须使用 HTTPS"],
    ["a foreign host", { page_url: "https://evil.test/" }, "download.page_url 不在允许的主机白名单内：https://evil.test/"],
  ])("refuses a reply with %s", (_case, download, message) => {
    expect(() => readUpdateResult(reply(download))).toThrow(message);
  });

  const page = { page_url: "https://brenlo.app/" };
  it.each([
    ["no object", null, "check_update 返回格式异常：响应不是 JSON 对象"],
    ["a download that is a text", reply("https://brenlo.app/" as unknown as Record<string, unknown>), "download 不是对象"],
    ["a number for a version", reply(page, { latest_version: 2 }), "check_update 返回格式异常：latest_version 不是文本"],
    ["a number for the update flag", reply(page, { has_update: 1 }), "has_update 不是布尔值"],
    ["notes that are a text", reply(page, { notes: "a" }), "notes 不是数组"],
    ["a note that is null", reply(page, { notes: [null] }), "notes 条目不是对象"],
    ["a hash that is a number", reply({ ...page, hash: 7 }), "hash 不是文本"],
  ])("refuses %s as an AppError of check_update", (_case, value, message) => {
    const read = () => readUpdateResult(value);
    expect(read).toThrow(message);
    expect(read).toThrow(AppError);
  });
});

describe("checkForUpdate", () => {
  it("sends the edition and maps the reply", async () => {
    shell = installFakeShell({ check_update: () => reply({ page_url: "https://brenlo.app/" }) });
    expect((await checkForUpdate("full")).latestVersion).toBe("0.2.0");
    expect(shell.calls).toEqual([{ name: "check_update", args: { edition: "full" } }]);
  });

  it("rejects with the back end's text as an AppError of check_update", async () => {
    shell = installFakeShell({
      check_update: () => {
        throw "内部错误：请求版本清单 https://x/desktop/update/latest.json 失败：timed out";
      },
    });
    await expect(checkForUpdate("full")).rejects.toEqual(
      new AppError("check_update", "内部错误：请求版本清单 https://x/desktop/update/latest.json 失败：timed out"),
    );
  });
});

describe("openUpdatePageUrl", () => {
  it("goes through the shell's opener inside the shell", async () => {
    shell = installFakeShell({ "opener|open_url": () => null });
    await openUpdatePageUrl("https://brenlo.app/download");
    expect(shell.calls).toEqual([{ name: "opener|open_url", args: { url: "https://brenlo.app/download" } }]);
  });

  it("opens a new window without opener or referrer in a plain browser", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openUpdatePageUrl("https://brenlo.app/download");
    expect(open).toHaveBeenCalledWith("https://brenlo.app/download", "_blank", "noopener,noreferrer");
  });

  it("opens nothing that fails the address check", async () => {
    shell = installFakeShell({ "opener|open_url": () => null });
    await expect(openUpdatePageUrl("http://brenlo.app/")).rejects.toThrow("download.page_url 必须使用 HTTPS");
    expect(shell.calls).toEqual([]);
  });
});
