/*
 * Converts the totals between JSON text and records, and adds exchanges to them. Reading goes from
 * the whole text down to the single task, and an error at any level makes parse_usage_totals
 * answer nullopt, so a caller never gets half-read totals. The writers use the same key names as
 * the readers and must change with them: a key renamed on one side alone would be skipped as
 * unknown and its value lost.
 */
#include "llm/client/usage_totals.h"

#include <limits>

#include "config/json_fields.h"
#include "lib/text.h"

namespace brenlo {
namespace {

JsonRead<TaskUsage> read_task_usage(const Json& value) {
  TaskUsage usage;
  JsonFields fields(value, "struct TaskUsage");
  fields.optional("prompt_tokens", read_json_u64, usage.prompt_tokens);
  fields.optional("completion_tokens", read_json_u64, usage.completion_tokens);
  fields.optional("calls", read_json_u64, usage.calls);
  fields.optional("estimated_calls", read_json_u64, usage.estimated_calls);
  // The reads above answer nothing themselves; an error among them is kept in fields, so this
  // check must come after the last one.
  if (fields.error()) return std::unexpected(*fields.error());
  return usage;
}

JsonRead<std::map<std::string, TaskUsage>> read_tasks(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_json_type(value, "a map"));
  std::map<std::string, TaskUsage> tasks;
  for (const auto& [name, member] : value.items()) {
    auto usage = read_task_usage(member);
    if (!usage) return std::unexpected(std::move(usage.error()));
    // Names are not checked against the known tasks, so counts under another name survive the next
    // rewrite of the file.
    tasks[name] = *usage;
  }
  return tasks;
}

JsonRead<UsageTotals> read_usage_totals(const Json& value) {
  UsageTotals totals;
  JsonFields fields(value, "struct UsageTotals");
  fields.optional("prompt_tokens", read_json_u64, totals.prompt_tokens);
  fields.optional("completion_tokens", read_json_u64, totals.completion_tokens);
  fields.optional("calls", read_json_u64, totals.calls);
  fields.optional("estimated_calls", read_json_u64, totals.estimated_calls);
  fields.optional("by_task", read_tasks, totals.by_task);
  fields.optional("updated_at", read_json_string, totals.updated_at);
  if (fields.error()) return std::unexpected(*fields.error());
  return totals;
}

Json task_usage_to_json(const TaskUsage& usage) {
  Json json = Json::object();
  json["prompt_tokens"] = usage.prompt_tokens;
  json["completion_tokens"] = usage.completion_tokens;
  json["calls"] = usage.calls;
  json["estimated_calls"] = usage.estimated_calls;
  return json;
}

void add_saturating(std::uint64_t& sum, std::uint64_t amount) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Compares with the room left, because sum + amount could already have wrapped. With 5 left, an
  // amount of 5 reaches kMax exactly and 7 is cut to it.
  sum = amount > kMax - sum ? kMax : sum + amount;
}

// Shared by the totals and the per-task counts, which count alike.
template <typename Counts>
void add_to_counts(Counts& counts, const CallUsage& usage) {
  add_saturating(counts.prompt_tokens, usage.prompt_tokens);
  add_saturating(counts.completion_tokens, usage.completion_tokens);
  add_saturating(counts.calls, 1);
  // Estimated exchanges are counted in calls too, so estimated_calls is a part of calls, not an
  // addition to it.
  if (usage.estimated) add_saturating(counts.estimated_calls, 1);
}

}  // namespace

std::optional<UsageTotals> parse_usage_totals(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  const auto json = parse_json_refusing_repeated_keys(text);
  if (!json) return std::nullopt;
  auto totals = read_usage_totals(*json);
  if (!totals) return std::nullopt;
  return std::move(*totals);
}

Json usage_totals_to_json(const UsageTotals& totals) {
  // Starting from an object keeps by_task an object even without tasks, the one type read_tasks
  // accepts.
  Json tasks = Json::object();
  for (const auto& [name, usage] : totals.by_task) tasks[name] = task_usage_to_json(usage);
  Json json = Json::object();
  json["prompt_tokens"] = totals.prompt_tokens;
  json["completion_tokens"] = totals.completion_tokens;
  json["calls"] = totals.calls;
  json["estimated_calls"] = totals.estimated_calls;
  json["by_task"] = std::move(tasks);
  json["updated_at"] = totals.updated_at;
  return json;
}

void add_call_usage(UsageTotals& totals, std::string_view task, const CallUsage& usage, std::string updated_at) {
  add_to_counts(totals, usage);
  add_to_counts(totals.by_task[std::string(task)], usage);
  totals.updated_at = std::move(updated_at);
}

}  // namespace brenlo
