import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "../../../testing/fakeShell";
import { I18nProvider } from "../../../i18n/I18nProvider";
import { useLocaleStore } from "../../../i18n/localeStore";
import type { LlmConfigInput, LlmConfigView, ProviderPreset } from "../../../lib/commands/ai";
import { LlmSettingsPage } from "./LlmSettingsPage";

const preset = (id: string, extra: Partial<ProviderPreset>): ProviderPreset => ({
  id, label: id, hint: "", base_url: "", default_model: "", suggested_models: [], context_size: 131072,
  api_mode: "chat_completions", needs_api_key: true, transport: "http", api_mode_editable: false, ...extra,
});

const PRESETS = [
  preset("claude-code-cli", { label: "Claude Code CLI (local)", needs_api_key: false, transport: "cli", default_model: "claude-sonnet-4-6", context_size: 200000 }),
  preset("deepseek", { label: "DeepSeek", base_url: "https://deepseek.test/v1", default_model: "deepseek-flash", context_size: 64000, suggested_models: ["deepseek-flash", "deepseek-v4-pro"] }),
  preset("custom", { label: "Custom", api_mode_editable: true }),
];

function viewOf(input: Partial<LlmConfigInput>, key: string | null): LlmConfigView {
  return {
    provider: input.provider ?? "deepseek", base_url: input.base_url ?? "https://deepseek.test/v1", model_chat: input.model_chat ?? "deepseek-flash",
    model_ingest: input.model_ingest ?? "deepseek-flash", api_mode: "chat_completions", context_size: input.context_size ?? 64000,
    temperature: input.temperature ?? 0.2, max_tokens: input.max_tokens ?? 2048, timeout_ms: input.timeout_ms ?? 120000,
    has_api_key: key !== null, api_key_hint: key === null ? null : `…${key.slice(-4)}`,
    provider_keys: PRESETS.map((p) => p.id), presets: PRESETS,
  };
}

let shell: FakeShell;
let storedKey: string | null;
let view: LlmConfigView;
const sent = () => shell.calls.filter((call) => call.name === "llm_set_config").map((call) => call.args.input as LlmConfigInput);

beforeEach(() => {
  useLocaleStore.setState({ locale: "zh-CN" });
  storedKey = "sk-123456789";
  view = viewOf({}, storedKey);
  shell = installFakeShell({
    llm_get_config: () => view,
    llm_set_config: ({ input }) => {
      const form = input as LlmConfigInput;
      if (form.clear_api_key) storedKey = null;
      if (form.api_key.trim() !== "") storedKey = form.api_key.trim();
      view = viewOf(form, storedKey);
      return view;
    },
    llm_test_connection: () => ({ ok: true, message: "连接成功：mock" }),
  });
});

afterEach(() => {
  cleanup();
  shell.remove();
});

const renderPage = () => render(<I18nProvider><LlmSettingsPage /></I18nProvider>);
const keyField = () => screen.getByLabelText("API Key") as HTMLInputElement;

describe("the LLM settings page", () => {
  it("shows a failed load with its reason and loads again on retry", async () => {
    shell.handle("llm_get_config", () => Promise.reject("内部错误：读取配置失败"));
    renderPage();
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "内部错误：读取配置失败");
    expect(screen.queryByText("正在读取模型配置…")).toBeNull();
    shell.handle("llm_get_config", () => view);
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await waitFor(() => expect(keyField().placeholder).toBe("当前密钥尾号 …6789"));
  });

  it("switching presets takes the preset's fields and saving then drops the stored key", async () => {
    renderPage();
    await waitFor(() => expect(keyField().value).toBe(""));
    fireEvent.change(screen.getByLabelText("Provider"), { target: { value: "custom" } });
    expect((screen.getByLabelText("Chat 模型") as HTMLInputElement).value).toBe("");
    expect(screen.getByTestId("context-size").textContent).toContain("131K 字符");
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(await screen.findByRole("status")).toHaveProperty("textContent", "配置已保存");
    expect(sent()[0]).toMatchObject({ provider: "custom", base_url: "", api_key: "", clear_api_key: true });
    expect(keyField().placeholder).toBe("留空表示沿用已有密钥");
  });

  it("the CLI preset hides the address, key and sampling fields and explains why", async () => {
    renderPage();
    await screen.findByLabelText("Provider");
    fireEvent.change(screen.getByLabelText("Provider"), { target: { value: "claude-code-cli" } });
    for (const label of ["API 地址", "API Key", "Temperature", "Max tokens"]) expect(screen.queryByLabelText(label)).toBeNull();
    expect(screen.getByText(/无需 API Key/)).toBeTruthy();
    expect(screen.getByText(/Claude Code CLI 通过本机/)).toBeTruthy();
  });

  it("the test saves a typed key first, then reports the answer; a failure shows in red", async () => {
    renderPage();
    await waitFor(() => expect(keyField()).toBeTruthy());
    fireEvent.change(keyField(), { target: { value: "sk-new-key-9999" } });
    fireEvent.click(screen.getByRole("button", { name: "测试连接" }));
    expect(await screen.findByText("连接成功：mock")).toBeTruthy();
    expect(sent()[0]).toMatchObject({ api_key: "sk-new-key-9999", clear_api_key: false });
    expect(shell.calls.map((call) => call.name).filter((name) => name.startsWith("llm_"))).toEqual(["llm_get_config", "llm_set_config", "llm_test_connection"]);
    expect(keyField().placeholder).toBe("当前密钥尾号 …9999");

    shell.handle("llm_set_config", () => Promise.reject("内部错误：写入配置失败：磁盘已满"));
    fireEvent.click(screen.getByRole("button", { name: "测试连接" }));
    expect(await screen.findByText("内部错误：写入配置失败：磁盘已满")).toBeTruthy();
    expect(shell.calls.filter((call) => call.name === "llm_test_connection")).toHaveLength(1);
  });

  it.each([
    ["no chat model", { model_chat: "" }, "尚未配置模型，没有进行测试"],
    ["an address that is no web address", { base_url: "deepseek.test/v1" }, "API 地址不是网址，没有进行测试"],
  ])("the test with %s asks no model and says what to fill in", async (_case, changes, notice) => {
    renderPage();
    await waitFor(() => expect(keyField()).toBeTruthy());
    shell.handle("llm_set_config", ({ input }) => (view = viewOf({ ...(input as LlmConfigInput), ...changes }, storedKey)));
    fireEvent.click(screen.getByRole("button", { name: "测试连接" }));
    expect((await screen.findByTestId("model-setup-notice")).textContent).toContain(notice);
    expect(shell.calls.some((call) => call.name === "llm_test_connection")).toBe(false);
  });

  it("a test whose request never reached the service reads as a sentence, the raw text under the details", async () => {
    shell.handle("llm_test_connection", () => ({ ok: false, message: "内部错误：调用模型失败：Couldn't connect to server" }));
    renderPage();
    await waitFor(() => expect(keyField()).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "测试连接" }));
    const status = await screen.findByRole("status");
    await waitFor(() => expect(status.textContent).toContain("无法连接模型服务"));
    expect(status.querySelector("details")?.textContent).toBe("详细信息内部错误：调用模型失败：Couldn't connect to server");
  });

  it("a suggested model fills both model fields and the slider follows a size label", async () => {
    renderPage();
    fireEvent.click(await screen.findByRole("button", { name: "deepseek-v4-pro" }));
    expect((screen.getByLabelText("Chat 模型") as HTMLInputElement).value).toBe("deepseek-v4-pro");
    expect((screen.getByLabelText("Ingest 模型") as HTMLInputElement).value).toBe("deepseek-v4-pro");
    fireEvent.click(screen.getByRole("button", { name: "1M" }));
    expect(screen.getByTestId("context-size").textContent).toContain("1.0M 字符");
    expect(screen.getByTestId("context-size").textContent).toContain("约 600K 字符");
    expect((screen.getByLabelText("上下文窗口") as HTMLInputElement).value).toBe("9");
  });
});
