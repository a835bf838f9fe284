// The back end's 77 commands: names, argument keys and kinds in reading order, and where each runs.
// The table is the only place that knows every command; bodies are bound to it by name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brenlo {

enum class ArgKind : std::uint8_t {
  Text,          // string, required
  OptText,       // string; missing or null means absent
  Texts,         // array of strings, required
  OptTexts,      // array of strings; missing or null means absent
  OptCount,      // unsigned 64-bit integer; missing or null means absent
  OptFlag,       // boolean; missing or null means absent
  Integer,       // signed 64-bit integer, required
  Bytes,         // array of integers 0..255, required
  Channel,       // a channel reference made by the caller for this call, required
  Record,        // an object read by the record reader bound with the command, required
  State,         // not in the payload: the managed AI state
  App,           // not in the payload: the application handle
};

enum class RunMode : std::uint8_t { Sync, Async };

struct ArgSpec {
  std::string_view key;
  ArgKind kind = ArgKind::Text;
};

inline constexpr std::size_t kMaxCommandArgs = 5;

struct CommandSpec {
  std::string_view name;
  RunMode mode = RunMode::Sync;
  std::uint8_t subsystem = 1;
  std::array<ArgSpec, kMaxCommandArgs> arg_storage{};
  std::uint8_t arg_count = 0;

  std::span<const ArgSpec> args() const { return {arg_storage.data(), arg_count}; }
};

inline constexpr std::size_t kCommandCount = 77;

// Every command, in the order of the table.
std::span<const CommandSpec, kCommandCount> command_table();

// Index of a command in the table, by exact byte comparison; nullopt for an unknown name.
// Allocates nothing.
std::optional<std::size_t> find_command(std::string_view name);

}  // namespace brenlo
