// The running token totals of token-usage.json: overall and per task name, as the file and the
// usage reply hold them. Pure records; the file and its lock are usage.h's business.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace brenlo {

// The counts of one task ("chat" or "ingest").
struct TaskUsage {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
  std::uint64_t calls = 0;
  std::uint64_t estimated_calls = 0;
};

struct UsageTotals {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
  std::uint64_t calls = 0;
  std::uint64_t estimated_calls = 0;
  std::map<std::string, TaskUsage> by_task;  // byte order of the names, as written
  std::string updated_at;                    // now_utc_timestamp text; empty until the first update
};

// The counts of one counted exchange.
struct CallUsage {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
  bool estimated = false;  // the counts were estimated from the text
};

// Reads the file's text. Every key is optional (numbers 0, no tasks, empty time) and unknown keys
// are skipped; nullopt when the text is not UTF-8 or not one JSON value, names a key twice, or
// holds a value of the wrong type.
std::optional<UsageTotals> parse_usage_totals(std::string_view text);

// The file's form and the reply's: prompt_tokens, completion_tokens, calls, estimated_calls,
// by_task, updated_at.
Json usage_totals_to_json(const UsageTotals& totals);

// Adds one exchange to the totals and to the task's counts (created when missing) and sets
// updated_at. Sums stop at the largest count rather than wrap.
void add_call_usage(UsageTotals& totals, std::string_view task, const CallUsage& usage, std::string updated_at);

}  // namespace brenlo
