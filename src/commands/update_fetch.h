// Downloads the update manifest: one GET over libcurl with a total time limit, the server's
// certificate verified as usual (against the system's trust store, or only against `ca_file` when
// one is given), redirects and proxies left at libcurl's defaults. Blocks the calling thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lib/app_error.h"

namespace brenlo {

// Where the update check looks and what it accepts. The shipped values are build settings;
// tests point them at a local server whose certificate only they trust.
struct UpdateEndpoint {
  std::string manifest_url;                // the https origin + "/desktop/update/latest.json"
  std::string ca_file;                     // certificates to trust instead of the system's; empty: the system's
  std::vector<std::string> page_hosts;     // hosts a download page may lie on
  std::chrono::milliseconds time_limit{8000};  // from connecting until the body has been read
};

// The manifest's text (bytes decoded as UTF-8, invalid sequences as U+FFFD), at most 1 MiB.
// Failures are internal errors, in the order of the steps:
//   "创建版本检查 HTTP 客户端失败：<why>"     the client could not be made
//   "请求版本清单 <url> 失败：<why>"            no response (time limit included)
//   "版本清单 <url> 返回 HTTP <code> <reason>"  a status outside 200-299
//   "读取版本清单响应失败：<why>"              the body could not be read whole
Result<std::string> download_update_manifest(const UpdateEndpoint& endpoint);

// "404 Not Found"; "<unknown status code>" stands in for the reason of a code without one.
std::string http_status_line(long code);

}  // namespace brenlo
