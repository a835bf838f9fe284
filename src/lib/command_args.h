// The arguments of one call, read from the request's payload by the kinds of the command table
// before the body runs. A body only takes values out: every key it asks for was checked already.
#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/channel.h"
#include "lib/command_table.h"
#include "lib/json.h"

namespace brenlo {

// Reads one record argument; on refusal returns the reader's message.
using RecordReader = std::function<std::expected<std::any, std::string>(const Json&)>;

// Turns the caller's channel reference into a channel; nullopt when the value is no reference.
using ChannelOpener = std::function<std::optional<Channel>(const Json&)>;

class CommandArgs {
 public:
  using Value = std::variant<std::monostate, std::string, std::vector<std::string>, std::uint64_t,
                             bool, std::int64_t, std::vector<std::uint8_t>, Channel, std::any>;

  void set(std::string_view key, Value value);

  const std::string& text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  const std::vector<std::string>& texts(std::string_view key) const;
  std::optional<std::vector<std::string>> opt_texts(std::string_view key) const;
  std::optional<std::uint64_t> opt_count(std::string_view key) const;
  std::optional<bool> opt_flag(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  const std::vector<std::uint8_t>& bytes(std::string_view key) const;
  const Channel& channel(std::string_view key) const;
  template <typename RecordType>
  const RecordType& record(std::string_view key) const {
    return std::any_cast<const RecordType&>(std::get<std::any>(find(key)));
  }

 private:
  const Value& find(std::string_view key) const;

  std::vector<std::pair<std::string, Value>> values_;
};

struct ArgReaders {
  const RecordReader* record = nullptr;  // for the command's Record argument, if any
  const ChannelOpener* channel = nullptr;
};

// Reads the arguments of `spec` from `payload` in table order. The first failure gives its text:
//   missing:   "command <name> missing required key <key>"
//   bad type:  "invalid args `<key>` for command `<name>`: <reader's message>"
std::expected<CommandArgs, std::string> read_command_args(const CommandSpec& spec,
                                                          const Json& payload,
                                                          const ArgReaders& readers);

}  // namespace brenlo
