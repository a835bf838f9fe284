import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { I18nProvider } from "../i18n/I18nProvider";
import { useLocaleStore } from "../i18n/localeStore";
import { ConfigDamagedNotice } from "./ConfigDamagedNotice";

let shell: FakeShell | null = null;

function renderWithNotice(answers: Array<string | null>) {
  shell = installFakeShell({ take_config_notice: () => ({ damaged_file: answers.shift() ?? null }) });
  return render(
    <StrictMode>
      <I18nProvider>
        <ConfigDamagedNotice />
      </I18nProvider>
    </StrictMode>,
  );
}

afterEach(() => {
  cleanup();
  useLocaleStore.getState().setLocale("zh-CN");
  shell?.remove();
  shell = null;
});

describe("ConfigDamagedNotice", () => {
  it.each([
    ["zh-CN", "设置文件已损坏，原文件已另存为 brenlo-config.json.damaged-20261214T181500Z，现使用默认设置。"],
    ["en-US", "The settings file was damaged. It was kept aside as brenlo-config.json.damaged-20261214T181500Z; the default settings are in use."],
  ])("names the kept file once in %s, until closed", async (locale, text) => {
    renderWithNotice(["brenlo-config.json.damaged-20261214T181500Z"]);
    useLocaleStore.getState().setLocale(locale);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(text));
    expect(shell?.calls.filter((call) => call.name === "take_config_notice")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: locale === "en-US" ? "Close" : "关闭" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows nothing when nothing was kept aside or the call fails", async () => {
    renderWithNotice([null]);
    await waitFor(() => expect(shell?.calls).toHaveLength(1));
    expect(screen.queryByRole("alert")).toBeNull();
    cleanup();
    shell?.remove();

    shell = installFakeShell({});
    render(
      <I18nProvider>
        <ConfigDamagedNotice />
      </I18nProvider>,
    );
    await waitFor(() => expect(shell?.calls).toHaveLength(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps a name the text of the page, never markup", async () => {
    renderWithNotice(["<img src=x onerror=alert(1)>"]);
    const alert = await screen.findByRole("alert");
    expect(alert.querySelector("img")).toBeNull();
    expect(alert.textContent).toContain("<img src=x onerror=alert(1)>");
  });
});
