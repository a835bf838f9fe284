// The remote knowledge graph arrives from the back end's cache unchecked; refuse a reply that
// lacks the parts every reader of it relies on.
import { isJsonObject } from "../jsonObject";

export function checkKnowledgeGraphReply(reply: unknown): Record<string, unknown> {
  if (!isJsonObject(reply)) throw new Error("知识图谱数据格式异常：响应不是 JSON 对象");
  if (!Array.isArray(reply.files)) throw new Error("知识图谱数据格式异常：缺少 files 数组");
  if (!isJsonObject(reply.graph)) throw new Error("知识图谱数据格式异常：缺少 graph 对象");
  return reply;
}
