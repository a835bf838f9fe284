#include "llm/client/usage.h"

#include "config/app_config.h"
#include "lib/timestamp.h"
#include "llm/client/usage_estimate.h"
#include "platform/atomic_file.h"

namespace brenlo {
namespace {

constexpr std::string_view kUsageFileName = "token-usage.json";

// The totals file is a few hundred bytes; anything far bigger is not one.
constexpr std::uintmax_t kMaxUsageFileBytes = 1024 * 1024;

// Held around every read-modify-write of the file and around the read of the totals.
std::mutex& usage_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

// What the file holds. `unreadable` is set when the file exists but could not be read (an input
// or output error, no permission): its counts are unknown and must not be overwritten.
struct StoredUsage {
  UsageTotals totals;
  bool unreadable = false;
};

StoredUsage read_stored_usage(const std::filesystem::path& path) {
  std::string text;
  const std::error_code error = read_file(path, text, kMaxUsageFileBytes);
  if (error == std::errc::no_such_file_or_directory) return {};
  if (error == std::errc::file_too_large) return {};  // far too big to be totals: damaged
  if (error) return {.totals = {}, .unreadable = true};
  return {.totals = parse_usage_totals(text).value_or(UsageTotals{}), .unreadable = false};
}

void count_into_file(LlmTask task, const CallUsage& usage) {
  std::lock_guard lock(usage_file_mutex());
  const auto path = token_usage_path();
  if (!path) return;
  StoredUsage stored = read_stored_usage(*path);
  if (stored.unreadable) return;
  add_call_usage(stored.totals, usage_task_name(task), usage, now_utc_timestamp());
  // A failed write leaves the previous file whole; this exchange is then missing from it.
  (void)write_file_atomically(*path, dump_pretty(usage_totals_to_json(stored.totals)));
}

std::string joined_prompt(std::span<const LlmMessage> messages) {
  std::string prompt;
  for (const LlmMessage& message : messages) {
    prompt += message.content;
    prompt += '\n';
  }
  return prompt;
}

}  // namespace

std::string_view usage_task_name(LlmTask task) { return task == LlmTask::Ingest ? "ingest" : "chat"; }

void CallUsageSlot::fill(const CallUsage& usage) {
  std::lock_guard lock(mutex_);
  usage_ = usage;
}

void CallUsageSlot::clear() {
  std::lock_guard lock(mutex_);
  usage_.reset();
}

CallUsage CallUsageSlot::take() {
  std::lock_guard lock(mutex_);
  const CallUsage usage = usage_.value_or(CallUsage{});
  usage_.reset();
  return usage;
}

CallUsage call_usage_of(std::span<const LlmMessage> messages, std::string_view answer,
                        const std::optional<ReportedUsage>& reported) {
  if (reported) {
    return {.prompt_tokens = reported->prompt_tokens, .completion_tokens = reported->completion_tokens,
            .estimated = false};
  }
  return {.prompt_tokens = estimate_tokens(joined_prompt(messages)),
          .completion_tokens = estimate_tokens(answer),
          .estimated = true};
}

Result<std::filesystem::path> token_usage_path() {
  // The configuration file's folder, created with the configuration's own errors.
  auto config_path = app_config_path();
  if (!config_path) return fail(config_path.error());
  return config_path->parent_path() / kUsageFileName;
}

std::string record_token_usage(CallUsageSlot& slot, LlmTask task, std::span<const LlmMessage> messages,
                               std::string answer, const std::optional<ReportedUsage>& reported) {
  const CallUsage usage = call_usage_of(messages, answer, reported);
  count_into_file(task, usage);
  // Filled after the file lock is released: the two locks are never held together.
  slot.fill(usage);
  return answer;
}

Result<UsageTotals> read_token_usage() {
  std::lock_guard lock(usage_file_mutex());
  const auto path = token_usage_path();
  if (!path) return fail(path.error());
  return read_stored_usage(*path).totals;
}

}  // namespace brenlo
