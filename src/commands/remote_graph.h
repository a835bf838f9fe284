// The remote project's knowledge graph: fetched from the service, checked for its "files" array
// and "graph" object, and kept as the last good copy per service and project, which answers when
// the service cannot deliver and no fresh graph was asked for.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

// <app data>/cache/brenlo-online-graph/<segment>/knowledgegraph.json, the folder created. The
// segment is the project id with every character but ASCII letters, digits, "-", "." and "_" as
// "_" (at most 64, "default" when empty), then "-" and a hash of the service and project, so that
// two services or two similar project ids never share a cache. Errors (internal):
// "获取数据目录失败：…", "创建图谱缓存目录失败：…".
Result<std::filesystem::path> graph_cache_path(std::string_view service, std::string_view project_id);

// The largest graph reply taken, and so the largest cache file: the cache holds the reply's text
// exactly as it came, never a re-serialised form that could grow far beyond it.
inline constexpr std::size_t kMaxGraphBytes = std::size_t{64} << 20;

// The fresh graph (then cached), or with `refresh` false and a failed fetch, the cached one, as
// compact JSON text (compact_json_text: the graph is never held as a parsed value). A reply
// beyond kMaxGraphBytes is a read failure ("读取响应失败：…") and is not cached.
Result<std::string> remote_knowledge_graph(const AppConfig& config, bool refresh);

}  // namespace brenlo
