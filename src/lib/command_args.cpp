/*
 * Turns a JSON payload into typed arguments, driven by the command's argument list. Each value
 * passes through the reader for its kind and is stored under its key as one alternative of a
 * variant; the first refusal ends the call with an error text. The getters later pick the
 * alternative by type, so a body must use the getter that matches the kind in the table.
 */
#include "lib/command_args.h"

#include <limits>

#include "lib/json_read.h"

namespace brenlo {
namespace {

using ReadResult = std::expected<CommandArgs::Value, std::string>;

// The value of one reader as an argument value, its message kept on refusal.
template <typename T>
ReadResult as_value(JsonRead<T> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return CommandArgs::Value(std::move(*read));
}

// Signed and unsigned JSON integers are held separately. Signed ones fit as they are; unsigned
// ones must not exceed the signed maximum, so 9223372036854775808 is a value error, while 1.5 is a
// type error.
ReadResult read_integer(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    return std::unexpected(invalid_json_value(value, "i64"));
  }
  return std::unexpected(invalid_json_type(value, "i64"));
}

ReadResult read_bytes(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_json_type(value, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_number_integer()) return std::unexpected(invalid_json_type(item, "u8"));
    // Each number is compared in its own signedness, so a huge unsigned value cannot turn negative
    // before the test. 255 passes; 256 and -1 are refused.
    const bool in_range = item.is_number_unsigned() ? item.get<std::uint64_t>() <= 255
                                                     : item.get<std::int64_t>() >= 0 && item.get<std::int64_t>() <= 255;
    if (!in_range) return std::unexpected(invalid_json_value(item, "u8"));
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return bytes;
}

bool is_optional(ArgKind kind) {
  return kind == ArgKind::OptText || kind == ArgKind::OptTexts || kind == ArgKind::OptCount ||
         kind == ArgKind::OptFlag;
}

ReadResult read_value(ArgKind kind, const Json& value, const ArgReaders& readers) {
  switch (kind) {
    case ArgKind::Text:
    case ArgKind::OptText: return as_value(read_json_string(value));
    case ArgKind::Texts:
    case ArgKind::OptTexts: return as_value(read_json_string_list(value));
    case ArgKind::OptCount: return as_value(read_json_u64(value));
    case ArgKind::OptFlag: return as_value(read_json_bool(value));
    case ArgKind::Integer: return read_integer(value);
    case ArgKind::Bytes: return read_bytes(value);
    case ArgKind::Channel: {
      // Without an opener the result is the same as for a value that is no reference: the argument
      // is refused.
      std::optional<Channel> channel = readers.channel ? (*readers.channel)(value) : std::nullopt;
      if (!channel) return std::unexpected(invalid_json_type(value, "a channel reference"));
      return std::move(*channel);
    }
    case ArgKind::Record: {
      if (readers.record == nullptr) return std::unexpected(std::string("no reader for this record"));
      auto record = (*readers.record)(value);
      if (!record) return std::unexpected(std::move(record.error()));
      return std::move(*record);
    }
    case ArgKind::State:
    case ArgKind::App: return std::monostate{};
  }
  return std::monostate{};
}

}  // namespace

// Appends without looking for an existing key; find returns the first match, so a second value
// under the same key stays hidden. Adding a value may also move the stored ones, which invalidates
// references handed out by the getters.
void CommandArgs::set(std::string_view key, Value value) {
  values_.emplace_back(std::string(key), std::move(value));
}

const CommandArgs::Value& CommandArgs::find(std::string_view key) const {
  for (const auto& [name, value] : values_) {
    if (name == key) return value;
  }
  // One shared empty value stands for every missing key. The optional getters turn it into
  // nullopt, while the getters for required values throw std::bad_variant_access, as they do for a
  // value of another type.
  static const Value kAbsent;
  return kAbsent;
}

const std::string& CommandArgs::text(std::string_view key) const { return std::get<std::string>(find(key)); }

std::optional<std::string> CommandArgs::opt_text(std::string_view key) const {
  const Value& value = find(key);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

const std::vector<std::string>& CommandArgs::texts(std::string_view key) const {
  return std::get<std::vector<std::string>>(find(key));
}

std::optional<std::vector<std::string>> CommandArgs::opt_texts(std::string_view key) const {
  const Value& value = find(key);
  if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) return *texts;
  return std::nullopt;
}

std::optional<std::uint64_t> CommandArgs::opt_count(std::string_view key) const {
  const Value& value = find(key);
  if (const auto* count = std::get_if<std::uint64_t>(&value)) return *count;
  return std::nullopt;
}

std::optional<bool> CommandArgs::opt_flag(std::string_view key) const {
  const Value& value = find(key);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  return std::nullopt;
}

std::int64_t CommandArgs::integer(std::string_view key) const { return std::get<std::int64_t>(find(key)); }

const std::vector<std::uint8_t>& CommandArgs::bytes(std::string_view key) const {
  return std::get<std::vector<std::uint8_t>>(find(key));
}

const Channel& CommandArgs::channel(std::string_view key) const { return std::get<Channel>(find(key)); }

std::expected<CommandArgs, std::string> read_command_args(const CommandSpec& spec,
                                                          const Json& payload,
                                                          const ArgReaders& readers) {
  CommandArgs args;
  for (const ArgSpec& arg : spec.args()) {
    // These kinds do not come from the payload, and their table rows use an empty key, so looking
    // them up would report a missing argument.
    if (arg.kind == ArgKind::State || arg.kind == ArgKind::App) continue;
    const Json* member = nullptr;
    // A payload that is not an object counts as having no members, so a command without required
    // arguments still accepts null.
    if (payload.is_object()) {
      const auto found = payload.find(arg.key);
      if (found != payload.end()) member = &*found;
    }
    // Null and absent mean the same for an optional argument, and nothing is stored. Any other
    // value must still have the right type. A required argument passes null on to its reader.
    if (is_optional(arg.kind) && (member == nullptr || member->is_null())) continue;
    if (member == nullptr) {
      // For write_document with only "path" in the payload, this gives "command write_document
      // missing required key content".
      return std::unexpected("command " + std::string(spec.name) + " missing required key " +
                             std::string(arg.key));
    }
    ReadResult value = read_value(arg.kind, *member, readers);
    if (!value) {
      return std::unexpected("invalid args `" + std::string(arg.key) + "` for command `" +
                             std::string(spec.name) + "`: " + value.error());
    }
    args.set(arg.key, std::move(*value));
  }
  return args;
}

}  // namespace brenlo
