// The two model exchanges of ingesting one source: step 1 asks for the page metadata as a JSON
// object, step 2 for the page body in Markdown. Each exchange is one system message (a fixed
// prompt followed by the repository's own rules from wiki/_meta) and one user message; no earlier
// conversation is sent. The texts are Chinese whatever the UI language, and every length below
// counts characters (Unicode scalar values), never bytes, so no character is ever split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "llm/client/usage.h"

namespace brenlo {

// The repository's rules as read when a job starts: the texts of wiki/_meta/purpose.md and
// wiki/_meta/schema.md, empty when a file could not be read.
struct KnowledgeRules {
  std::string purpose;
  std::string schema;
};

// The fixed system prompts of step 1 (metadata) and step 2 (body).
extern const std::string_view kIngestAnalysisPrompt;
extern const std::string_view kIngestWritingPrompt;

// What a job writes to wiki/_meta/schema.md and purpose.md when the file is missing.
extern const std::string_view kDefaultSchemaText;
extern const std::string_view kDefaultPurposeText;

// The headings that introduce each rule text inside a system prompt.
extern const std::string_view kPurposeRulesHeading;
extern const std::string_view kSchemaRulesHeading;

inline constexpr std::size_t kMaxRuleChars = 4000;
inline constexpr std::size_t kMaxSourceChars = 12000;
inline constexpr std::size_t kMaxTermChars = 60;

// The system prompt as sent: `base` alone when both rule texts are blank, else `base` followed by
// "\n\n" + heading + "\n" + the first 4000 characters of each trimmed, non-blank rule text,
// purpose before schema.
std::string append_knowledge_rules(std::string_view base, const KnowledgeRules& rules);

// The source text as sent: whole up to 12000 characters, else its first 12000 characters
// followed by "\n\n[资料已截断]". Not trimmed.
std::string truncate_source_text(std::string_view text);

// Keywords cleaned for a page: each trimmed and cut to 60 characters; blank ones and exact
// (byte-for-byte) repeats of an earlier result dropped; order kept, no limit on the count.
std::vector<std::string> normalize_terms(const std::vector<std::string>& terms);

// The user messages of the two steps. `metadata_json` is the compact page metadata fixed after
// step 1. The step-1 text always contains "分析"; the mock provider tells the steps apart by it.
std::string analysis_user_text(std::string_view source_name, std::string_view source_text);
std::string writing_user_text(std::string_view source_name, std::string_view metadata_json,
                              std::string_view source_text);

// The whole exchanges: [system, user].
std::vector<LlmMessage> analysis_messages(const KnowledgeRules& rules, std::string_view source_name,
                                          std::string_view source_text);
std::vector<LlmMessage> writing_messages(const KnowledgeRules& rules, std::string_view source_name,
                                         std::string_view metadata_json, std::string_view source_text);

}  // namespace brenlo
