/*
 * Builds the message lists for the two model calls of an ingest: one asks for a page's metadata as
 * JSON, the other for its Markdown body. Each list is a system message, made of a fixed prompt and
 * the knowledge base's own rules, followed by a user message with the source name and the
 * shortened source text. The writing call also takes the metadata as JSON text, so the analysis
 * has to be settled first.
 */
#include "knowledge/prompt/ingest_prompts.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo {

// The values offered for page_type are the same six category folders that the default schema text
// lists; changing one alone would give the model conflicting instructions.
const std::string_view kIngestAnalysisPrompt =
    "你是知识库编辑。阅读用户提供的原始资料，输出这份资料应当编译成的 wiki 页面元信息。只返回一个 JSON "
    "对象，不要 Markdown 代码块、不要解释。字段：title（简短中文标题）、page_type（entities/concepts/"
    "sources/queries/synthesis/comparisons 之一）、summary（一句话摘要）、topics（关键词数组）、links（相关的"
    "已有页面标题数组）。";

// The page must start with its body because the frontmatter is not the model's to write here; its
// fields come from the metadata.
const std::string_view kIngestWritingPrompt =
    "你是知识库撰写者。根据原始资料与已确定的页面元信息，撰写一个 Markdown 知识页面。要求：直接以正文开始，"
    "不要重复输出 frontmatter；结构清晰，先概述再分点；相关概念用 [[wiki 相对路径|标题]] "
    "形式建立双链；不要编造资料中没有的事实。";

const std::string_view kDefaultSchemaText =
    "# 知识组织规范\n"
    "\n"
    "- 每个页面带 YAML frontmatter：title / type / summary / source_refs / content_hash / updated_at。\n"
    "- 正文使用 `[[相对路径|标题]]` 形式建立双链，例如 `[[concepts/知识摄入|知识摄入]]`。\n"
    "- 分类目录：entities、concepts、sources、queries、synthesis、comparisons。\n"
    "- `wiki/index.md` 由程序重建，是检索导航的唯一入口；`wiki/.state/` 保存队列与缓存。\n"
    "- 原始资料只读，放在 `raw/sources/`；仓库根不新增任何文件。\n";

const std::string_view kDefaultPurposeText =
    "# 知识库用途\n"
    "\n"
    "本知识库由 Brenlo 从 `raw/` 中的原始资料编译而成，用于支撑基于 wiki 内容的检索式问答。\n"
    "可在此写明目标读者、覆盖范围与写作口径，摄入流程会把它作为背景约束参考。\n";

const std::string_view kPurposeRulesHeading = "【知识库用途（wiki/_meta/purpose.md），必须遵守】";
const std::string_view kSchemaRulesHeading = "【知识库组织规范（wiki/_meta/schema.md），必须遵守】";

namespace {

void append_rule(std::string& prompt, std::string_view heading, std::string_view rule) {
  // An empty rule adds nothing, not even its heading, so the model is not told to obey a blank
  // section.
  if (rule.empty()) return;
  prompt.append("\n\n").append(heading).append("\n").append(first_chars(rule, kMaxRuleChars));
}

}  // namespace

// Rules are trimmed before the empty check and the length cut, so a file of blanks counts as
// having no rule and leading blanks use up none of the limit. Each rule has its own limit, so a
// long purpose cannot crowd out the schema.
std::string append_knowledge_rules(std::string_view base, const KnowledgeRules& rules) {
  std::string prompt(base);
  append_rule(prompt, kPurposeRulesHeading, trim_unicode(rules.purpose));
  append_rule(prompt, kSchemaRulesHeading, trim_unicode(rules.schema));
  return prompt;
}

std::string truncate_source_text(std::string_view text) {
  const std::string_view head = first_chars(text, kMaxSourceChars);
  // The limit counts characters while size() counts bytes, but the head is a prefix of the text,
  // so equal sizes mean that nothing was cut. The marker is added after the cut and makes the
  // result slightly longer than the limit.
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "\n\n[资料已截断]";
}

// Cleans a list of terms, keeping the first of each in its original place: {" AI ", "AI", "",
// "ai"} becomes {"AI", "ai"}, as case counts. Duplicates are looked for after the cut, so two long
// terms that differ only beyond kMaxTermChars become one.
std::vector<std::string> normalize_terms(const std::vector<std::string>& terms) {
  std::vector<std::string> kept;
  for (const std::string& term : terms) {
    std::string cleaned(first_chars(trim_unicode(term), kMaxTermChars));
    if (cleaned.empty() || std::ranges::find(kept, cleaned) != kept.end()) continue;
    kept.push_back(std::move(cleaned));
  }
  return kept;
}

std::string analysis_user_text(std::string_view source_name, std::string_view source_text) {
  std::string text = "来源文件：";
  text.append(source_name).append("\n\n请分析以下资料内容：\n\n").append(truncate_source_text(source_text));
  return text;
}

std::string writing_user_text(std::string_view source_name, std::string_view metadata_json,
                              std::string_view source_text) {
  std::string text = "来源文件：";
  // The metadata goes in exactly as given and is not shortened; only the source text has a limit
  // here.
  text.append(source_name).append("\n\n页面元信息：").append(metadata_json);
  text.append("\n\n原始资料：\n\n").append(truncate_source_text(source_text));
  return text;
}

std::vector<LlmMessage> analysis_messages(const KnowledgeRules& rules, std::string_view source_name,
                                          std::string_view source_text) {
  // The rules go into the system message and the source text into the user message, which keeps
  // instructions apart from the material they apply to.
  return {{"system", append_knowledge_rules(kIngestAnalysisPrompt, rules)},
          {"user", analysis_user_text(source_name, source_text)}};
}

std::vector<LlmMessage> writing_messages(const KnowledgeRules& rules, std::string_view source_name,
                                         std::string_view metadata_json, std::string_view source_text) {
  // Uses the same rules and the same source cut as the analysis, so both calls see the same part
  // of a long source.
  return {{"system", append_knowledge_rules(kIngestWritingPrompt, rules)},
          {"user", writing_user_text(source_name, metadata_json, source_text)}};
}

}  // namespace brenlo
