// Fetching one remote file's text for a search or the index, through the target's text cache.
#include <algorithm>

#include "config/app_config.h"
#include "lib/text.h"
#include "remote/remote_client.h"
#include "remote/remote_files.h"
#include "search/backend/remote_target.h"

namespace brenlo::search {
namespace {

FetchOutcome failure(CappedRead::Kind kind, std::string message) {
  return {kind, {}, std::move(message)};
}

// A 4xx is the file's own fault and will not change by asking again, except a time-out (408) and
// a rate limit (429); every other status may.
bool is_permanent_status(long status) { return status >= 400 && status <= 499 && status != 408 && status != 429; }

// One request to the service: Text, Permanent or Transient (never TooLarge).
FetchOutcome fetch_remote_text(const std::string& project_id, const std::string& path) {
  const AppConfig config = load_app_config();
  const RemoteRequest request{"GET", project_files_path(project_id, "/content"), {{"path", path}}, {}, {}};
  auto reply = send_remote_request(config, request);
  if (!reply) return failure(CappedRead::Kind::Transient, reply.error().message);
  if (!reply->read_error.empty()) return failure(CappedRead::Kind::Transient, "读取响应失败：" + reply->read_error);
  if (reply->status < 200 || reply->status > 299) {
    return failure(is_permanent_status(reply->status) ? CappedRead::Kind::Permanent : CappedRead::Kind::Transient,
                   "远程请求失败（" + std::to_string(reply->status) + "）：" + remote_error_detail(*reply));
  }
  std::string decoded = utf8_lossy(reply->body);
  std::string().swap(reply->body);  // a large note is held once at a time, not as body and text
  std::string text = extract_remote_text(std::move(decoded));
  if (text.find('\0') != std::string::npos) {
    return failure(CappedRead::Kind::Permanent, "响应不是可检索的文本（含 NUL 字节）");
  }
  return {CappedRead::Kind::Text, std::move(text), {}};
}

std::optional<std::string> cached_text(RemoteSearchTarget& target, const std::string& path) {
  std::lock_guard lock(target.text_mutex);
  RemoteTextCache& cache = target.text_cache;
  const auto found = cache.texts.find(path);
  if (found == cache.texts.end()) return std::nullopt;
  std::erase(cache.order, path);
  cache.order.push_back(path);
  return found->second;
}

void forget_text(RemoteTextCache& cache, const std::string& path) {
  const auto found = cache.texts.find(path);
  if (found == cache.texts.end()) return;
  cache.bytes -= std::min<std::uint64_t>(cache.bytes, found->second.size());
  cache.texts.erase(found);
  std::erase(cache.order, path);
}

// Another thread may have fetched the same path meanwhile: the later text replaces the earlier one
// and the byte count stays exact. Then the least recently used texts go until both bounds hold.
void cache_text(RemoteSearchTarget& target, const std::string& path, const std::string& text) {
  std::lock_guard lock(target.text_mutex);
  RemoteTextCache& cache = target.text_cache;
  forget_text(cache, path);
  cache.bytes += text.size();
  cache.order.push_back(path);
  cache.texts.emplace(path, text);
  while ((cache.texts.size() > kMaxCachedTexts || cache.bytes > kMaxCachedTextBytes) && !cache.order.empty()) {
    forget_text(cache, std::string(cache.order.front()));
  }
}

}  // namespace

FetchOutcome fetch_remote_text_blocking(RemoteSearchTarget& target, const std::string& path, std::uint64_t cap) {
  if (std::optional<std::string> text = cached_text(target, path)) {
    if (text->size() > cap) return failure(CappedRead::Kind::TooLarge, {});
    return {CappedRead::Kind::Text, std::move(*text), {}};
  }
  FetchOutcome fetched = fetch_remote_text(target.project_id, path);
  if (fetched.kind != CappedRead::Kind::Text) return fetched;
  if (fetched.text.size() > cap) return failure(CappedRead::Kind::TooLarge, {});
  cache_text(target, path, fetched.text);
  return fetched;
}

std::optional<std::string> try_fetch_remote_text(RemoteSearchTarget& target, const std::string& path,
                                                 std::uint64_t cap) {
  FetchOutcome outcome = fetch_remote_text_blocking(target, path, cap);
  if (outcome.kind != CappedRead::Kind::Text) return std::nullopt;
  return std::move(outcome.text);
}

}  // namespace brenlo::search
