/*
 * Puts missing rule files in place and reads both texts back for the system prompts. Creation
 * reports its errors, while reading turns every failure into empty text, so defaults reach a
 * prompt only if they are ensured before the read.
 */
#include "knowledge/prompt/knowledge_rules.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "knowledge/store/knowledge_write.h"
#include "lib/text.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

Result<void> ensure_rule_file(const KnowledgeLayout& layout, const fs::path& file, std::string_view default_text) {
  std::error_code error;
  // A missing file may set `error` too, so the file type is tested before it. Links are not
  // followed: a dangling link counts as present and is left alone.
  const fs::file_status status = fs::symlink_status(file, error);
  if (status.type() != fs::file_type::not_found && error) {
    return fail(internal_error("读取规则文件失败：" + file.string() + ": " + error.message()));
  }
  if (fs::exists(status)) return {};
  return write_file_atomic(layout.wiki, file, default_text);
}

std::string rule_text(const fs::path& file) {
  std::string text;
  if (read_file(file, text) || !is_valid_utf8(text)) return {};
  return text;
}

}  // namespace

Result<void> ensure_default_rules(const KnowledgeLayout& layout) {
  if (auto schema = ensure_rule_file(layout, layout.schema_md, kDefaultSchemaText); !schema) return schema;
  return ensure_rule_file(layout, layout.purpose_md, kDefaultPurposeText);
}

KnowledgeRules read_knowledge_rules(const KnowledgeLayout& layout) {
  KnowledgeRules rules;
  rules.purpose = rule_text(layout.purpose_md);
  rules.schema = rule_text(layout.schema_md);
  return rules;
}

}  // namespace brenlo
