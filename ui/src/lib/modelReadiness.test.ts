import { describe, expect, it } from "vitest";
import { connectionTestGap, modelErrorAdvice, modelSetupGap, type ModelSettings } from "./modelReadiness";

const PRESETS = [
  { id: "claude-code-cli", transport: "cli" },
  { id: "ollama-local", transport: "http" },
  { id: "custom", transport: "http" },
] as ModelSettings["presets"];

const settings = (changes: Partial<ModelSettings>): ModelSettings => ({
  provider: "ollama-local",
  base_url: "http://localhost:11434",
  model_chat: "chat-model",
  model_ingest: "ingest-model",
  presets: PRESETS,
  ...changes,
});

describe("modelSetupGap", () => {
  it.each([
    ["an HTTP provider with address and models", {}, null, null],
    ["an HTTPS address with a path", { base_url: " https://api.example.org/v1 " }, null, null],
    ["an HTTP provider without its address", { base_url: " " }, "incomplete", "incomplete"],
    ["a provider that is no preset, without an address", { provider: "other", base_url: "" }, "incomplete", "incomplete"],
    ["no chat model", { model_chat: " " }, "incomplete", null],
    ["no ingest model", { model_ingest: "" }, null, "incomplete"],
    ["an address without a scheme", { base_url: "localhost:11434" }, "address", "address"],
    ["an address of another scheme", { base_url: "ftp://example.org" }, "address", "address"],
    ["an address that is no address at all", { base_url: "http://" }, "address", "address"],
    ["the claude client without models or address", { provider: "claude-code-cli", base_url: "", model_chat: "", model_ingest: "" }, "incomplete", "incomplete"],
    ["the claude client with models and no address", { provider: "claude-code-cli", base_url: "" }, null, null],
    ["the mock, which needs nothing", { provider: "mock", base_url: "", model_chat: "", model_ingest: "" }, null, null],
  ] as const)("%s", (_case, changes, chatGap, ingestGap) => {
    expect(modelSetupGap(settings(changes), "chat")).toBe(chatGap);
    expect(modelSetupGap(settings(changes), "ingest")).toBe(ingestGap);
  });
});

describe("connectionTestGap", () => {
  it.each([
    ["an HTTP provider asks the chat model", { model_chat: "" }, "incomplete"],
    ["an HTTP provider needs a usable address", { base_url: "not an address" }, "address"],
    ["the claude client is only probed", { provider: "claude-code-cli", base_url: "", model_chat: "", model_ingest: "" }, null],
    ["the mock needs nothing", { provider: "mock", base_url: "", model_chat: "" }, null],
  ] as const)("%s", (_case, changes, gap) => {
    expect(connectionTestGap(settings(changes))).toBe(gap);
  });
});

describe("modelErrorAdvice", () => {
  it.each([
    ["a request that never left", "第 1 步分析失败：调用模型失败：URL using bad/illegal format or missing URL", "ai.modelError.unreachable"],
    ["a refused connection in a chat turn", "内部错误：调用模型失败：Couldn't connect to server", "ai.modelError.unreachable"],
    ["a reply with an error status", "模型服务返回 401：invalid key", null],
    ["any other text", "参数不合法：已有摄入作业正在运行", null],
  ])("%s", (_case, text, advice) => {
    expect(modelErrorAdvice(text)).toBe(advice);
  });
});
