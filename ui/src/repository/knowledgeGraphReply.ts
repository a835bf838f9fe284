// The remote knowledge graph arrives from the back end's cache unchecked; refuse a reply that
// lacks the parts every reader of it relies on.

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

export function checkKnowledgeGraphReply(reply: unknown): Record<string, unknown> {
  if (!isObject(reply)) throw new Error("知识图谱数据格式异常：响应不是 JSON 对象");
  if (!Array.isArray(reply.files)) throw new Error("知识图谱数据格式异常：缺少 files 数组");
  if (!isObject(reply.graph)) throw new Error("知识图谱数据格式异常：缺少 graph 对象");
  return reply;
}
