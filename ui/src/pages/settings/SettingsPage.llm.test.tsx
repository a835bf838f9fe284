import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nProvider } from "../../i18n/I18nProvider";
import { useLocaleStore } from "../../i18n/localeStore";
import { useLayoutStore } from "../../stores/layoutStore";
import { visibleCategories } from "./categories";
import { SettingsPage } from "./SettingsPage";

const PREVIEW_CATEGORIES = ["embedding", "image", "source", "network", "watch", "schedule", "mineru", "output", "maintenance"];

const show = (key: string) => act(() => useLayoutStore.getState().setActiveSettingCategory(key));

beforeEach(() => {
  useLocaleStore.setState({ locale: "zh-CN" });
  useLayoutStore.getState().resetLayout();
  render(
    <I18nProvider>
      <SettingsPage />
    </I18nProvider>,
  );
});

afterEach(cleanup);

describe("the llm edition's settings", () => {
  it("lists the LLM page and the nine previews, and hides the API category", () => {
    const keys = visibleCategories().map((entry) => entry.key);
    expect(keys).toEqual(expect.arrayContaining(["general", "llm", ...PREVIEW_CATEGORIES]));
    expect(keys).not.toContain("api");
  });

  it.each(PREVIEW_CATEGORIES)("the %s preview says that nothing is kept, and no button saves or starts work", (key) => {
    show(key);
    expect(screen.getByRole("note").textContent).toContain("不会保存");
    expect(screen.queryByText("改动会在保存后应用。")).toBeNull();
    for (const button of screen.queryAllByRole("button")) {
      if (button.getAttribute("role") === "switch" || button.getAttribute("role") === "radio") continue;
      expect(button.textContent).not.toBe("保存");
      expect(button).toHaveProperty("disabled", true);
    }
  });

  it("a preview starts from its defaults each time it is shown", () => {
    show("network");
    const proxy = screen.getByRole("switch", { name: "启用代理" });
    fireEvent.click(proxy);
    expect(proxy.getAttribute("aria-checked")).toBe("true");
    show("output");
    show("network");
    expect(screen.getByRole("switch", { name: "启用代理" }).getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("switch", { name: "本地地址直连" }).getAttribute("aria-checked")).toBe("true");
  });

  it.each([
    ["6", "附带最近 6 条消息（约 3 轮对话）"],
    ["2", "附带最近 2 条消息（约 1 轮对话）"],
  ])("choosing %s messages of history shows the summary", (count, summary) => {
    show("output");
    expect(screen.getByTestId("history-summary").textContent).toBe("附带最近 10 条消息（约 5 轮对话）");
    fireEvent.click(screen.getByRole("radio", { name: count }));
    expect(screen.getByTestId("history-summary").textContent).toBe(summary);
  });
});
