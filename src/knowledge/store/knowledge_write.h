// The one way a knowledge-base file is written (pages, index.md, overview.md, log.md and the
// state files): the content goes to a temporary file beside the target, is flushed to disk and
// renamed over it, so a reader sees the old file or the new one, never a torn or missing one.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

// Writes `bytes` to `target`, which must lie strictly below `base` (every caller passes the
// layout's wiki folder) and name no ".." component; the target's folder is created with any
// missing parents. Internal errors, the first failing step only:
//   "拒绝写入非契约路径：<target>", "创建目录失败：<system error>", "写入文件失败：<system error>".
// On failure the previous target stays as it was and no temporary file is left behind.
Result<void> write_file_atomic(const std::filesystem::path& base, const std::filesystem::path& target,
                               std::string_view bytes);

}  // namespace brenlo
