// Where the knowledge base of a local repository lives: `raw/` (the user's source documents) and
// `wiki/` (compiled pages, generated navigation, the ingest job's state files), two sibling folders
// under the repository root. A layout is a plain value resolved afresh from the configuration by
// every command and job that needs it; nothing is cached.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "config/app_config.h"
#include "lib/app_error.h"

namespace brenlo {

struct KnowledgeLayout {
  std::filesystem::path root;  // the repository's local root as configured, trimmed
  std::filesystem::path raw;
  std::filesystem::path raw_sources;
  std::filesystem::path raw_parsed;
  std::filesystem::path raw_assets;
  std::filesystem::path wiki;
  std::filesystem::path index_md;
  std::filesystem::path log_md;
  std::filesystem::path overview_md;
  std::filesystem::path meta;   // wiki/_meta
  std::filesystem::path state;  // wiki/.state
  std::filesystem::path schema_md;
  std::filesystem::path purpose_md;
  std::filesystem::path manifest_json;  // wiki/_meta/manifest.json
  std::filesystem::path cache_json;     // wiki/.state/cache.json
  std::filesystem::path queue_json;     // wiki/.state/queue.json
};

// The page folders directly under wiki/, in their fixed order. Retrieval reads pages from these only.
inline constexpr std::array<std::string_view, 6> kWikiPageFolders = {"entities", "concepts",  "sources",
                                                                      "queries",  "synthesis", "comparisons"};

// The sixteen paths derived from a root; touches no file.
KnowledgeLayout knowledge_layout_at(const std::filesystem::path& root);

// The layout of the active repository of `config`. Invalid-argument errors, tested in this order:
// "尚未选择仓库", "当前仓库不存在，请重新选择", the remote-repository refusal, "当前本地仓库未配置根目录",
// "仓库根目录不存在：<root>" (the root is not a folder, links followed). Creates nothing.
Result<KnowledgeLayout> resolve_knowledge_layout(const AppConfig& config);

// The same, for the configuration as stored (read with ensure_repository_list).
Result<KnowledgeLayout> resolve_knowledge_layout();

// Refuses a layout whose raw/ and wiki/ are not two different folders directly under the root:
// "知识目录布局异常：raw/ 与 wiki/ 必须是仓库根下的两个同级目录" (invalid argument).
Result<void> check_knowledge_layout(const KnowledgeLayout& layout);

// Creates raw/sources, raw/assets, wiki, wiki/_meta, wiki/.state and the six page folders, with
// any missing parents (raw/parsed is left alone). Stops at the first failure with the internal
// error "创建目录失败 <folder>: <system error>"; folders made before it stay.
Result<void> ensure_knowledge_dirs(const KnowledgeLayout& layout);

}  // namespace brenlo
