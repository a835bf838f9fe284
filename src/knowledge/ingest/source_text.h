// The text of one ingest source: Markdown, plain text, Org and HTML files are read as they are
// (bad UTF-8 bytes become U+FFFD); every other source goes through the document converter on the
// blocking pool. Call from a task of the async runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/app_error.h"

namespace brenlo {

// A text source larger than this fails before it is read; converted formats keep the converter's
// own limits.
inline constexpr std::uintmax_t kMaxIngestTextBytes = std::uintmax_t(64) << 20;

// The text of `source`, a file under the repository `root`. A source that resolves (through a
// link) outside the root is refused before it is read, so no file from elsewhere on the disk is
// sent to a model: the invalid-argument error "资料不在仓库目录内：<path>".
// Other errors: the converter's own; for a text source the limit error "文档超出解析限制：…" or
// the internal "读取资料失败 <path>: <system error>"; the internal "文档解析任务异常：<what>" when
// the conversion itself broke down.
Result<std::string> read_source_text(const std::filesystem::path& root, const std::filesystem::path& source);

}  // namespace brenlo
