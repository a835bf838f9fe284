import { describe, expect, it } from "vitest";
import { modelErrorAdvice } from "./modelReadiness";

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
