// The tag cloud of the upload dialog: sizes by weight, and adding a tag to the tags field.
import type { SharedTag } from "../../lib/commands/share";

/** Size step 0 (smallest) to 5 of a tag, by its weight against the heaviest of the list. */
export function tagCloudStep(weight: number, tags: readonly SharedTag[]): number {
  const heaviest = Math.max(1, ...tags.map((tag) => tag.weight));
  const ratio = (weight - 1) / Math.max(1, heaviest - 1);
  return Math.min(5, Math.max(0, Math.floor(ratio * 5 + 0.5)));
}

/** The tags field with `name` added once: parts trimmed, empty parts dropped, joined by ",". */
export function addTagToField(field: string, name: string): string {
  const parts = field
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
  if (parts.includes(name)) return field;
  return [...parts, name].join(",");
}

/** The text after the last slash or backslash of a path. */
export const fileNameOf = (path: string): string => path.split(/[\\/]/).pop() ?? path;

/** Shown when the service's tags cannot be loaded. */
export const FALLBACK_SHARED_TAGS: readonly string[] = [
  "数学", "物理", "化学", "生物", "历史", "地理", "语文", "英语", "政治", "计算机",
  "编程", "算法", "数据库", "网络", "操作系统", "人工智能", "机器学习", "设计", "产品", "运营",
  "市场", "财务", "法律", "管理", "人事", "行政", "项目", "需求", "测试", "部署",
  "pdf", "word", "excel", "ppt", "txt", "markdown", "图片", "音频", "视频", "压缩包",
  "电子书", "论文", "报告", "手册", "教程", "规范", "合同", "会议纪要", "周报", "月报",
  "年度总结", "培训资料", "项目计划书", "需求说明书", "设计文档", "测试报告", "用户手册", "接口文档", "发布说明", "常见问题",
];
