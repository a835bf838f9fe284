// Token usage of the model exchanges. Every real exchange (HTTP or the `claude` client, never the
// mock provider) is counted once into token-usage.json in the application's folder: overall and
// per task. The counts come from the provider's reply when it reports both, else they are
// estimated from the text sent and received.
//
// The file is never cached: each count reads, changes and rewrites it under one process-wide
// lock, which the reader of the totals shares, so concurrent exchanges never lose each other's
// update. The counts of the last exchange are also left in the caller's CallUsageSlot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "llm/client/usage_totals.h"

namespace brenlo {

// One message sent to a model; role is "system", "user" or "assistant".
struct LlmMessage {
  std::string role;
  std::string content;
};

// What an exchange is for; it names the usage bucket.
enum class LlmTask { Chat, Ingest };

std::string_view usage_task_name(LlmTask task);  // "chat" / "ingest"

// The counts a provider reported for one exchange; only made when both were reported.
struct ReportedUsage {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
};

// The last-usage slot of one command's model exchanges, under its own lock. Filled by
// record_token_usage, emptied by the mock provider and read out by the caller.
class CallUsageSlot {
 public:
  void fill(const CallUsage& usage);
  void clear();
  // The stored counts, leaving the slot empty; an empty slot reads as zero counts, not estimated.
  CallUsage take();

 private:
  std::mutex mutex_;
  std::optional<CallUsage> usage_;
};

// The counts of one exchange: the reported ones, or estimates of the messages' contents (each
// followed by "\n", system messages included) and of the answer.
CallUsage call_usage_of(std::span<const LlmMessage> messages, std::string_view answer,
                        const std::optional<ReportedUsage>& reported);

// token-usage.json in the application's folder, which is created when missing. Errors (internal):
// "获取配置目录失败：…", "创建配置目录失败：…".
Result<std::filesystem::path> token_usage_path();

// Counts one finished exchange into the file and the slot and answers the answer unchanged. Never
// fails: when the file cannot be resolved, read or written, only the file misses this exchange.
// A missing or unparsable file counts as zeros and is replaced; a file that exists but cannot be
// read is left as it is.
std::string record_token_usage(CallUsageSlot& slot, LlmTask task, std::span<const LlmMessage> messages,
                               std::string answer, const std::optional<ReportedUsage>& reported);

// The totals in the file; zeros when it is missing, unreadable or unparsable. Errors: those of
// token_usage_path.
Result<UsageTotals> read_token_usage();

}  // namespace brenlo
