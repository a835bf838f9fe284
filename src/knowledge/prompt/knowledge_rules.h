// The repository's own ingest rules in wiki/_meta: purpose.md (what the knowledge base is for)
// and schema.md (how its pages are organised). A job puts the default texts in place when a file
// is missing, never over a file the user may have edited, and then reads both once.
#pragma once

#include "knowledge/prompt/ingest_prompts.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/app_error.h"

namespace brenlo {

// Writes kDefaultSchemaText to schema.md, then kDefaultPurposeText to purpose.md, each only
// when the file does not exist, through write_file_atomic (base: the wiki folder). A file that
// cannot even be examined stops the work with the internal error
// "读取规则文件失败：<path>: <system error>" rather than being replaced; write errors are
// write_file_atomic's.
Result<void> ensure_default_rules(const KnowledgeLayout& layout);

// The texts of purpose.md and schema.md; a file that is missing, unreadable or not UTF-8 gives
// empty text. Never fails.
KnowledgeRules read_knowledge_rules(const KnowledgeLayout& layout);

}  // namespace brenlo
