/*
 * Walks a JSON value depth first to find its first breach of the input limits, and looks up
 * members for the field reader, whose constructor records a non-object as the first error so that
 * later reads do nothing.
 */
#include "config/json_fields.h"

#include "lib/text.h"

namespace brenlo {
namespace {

std::optional<std::string> check_bounds(const Json& value, std::size_t depth) {
  // The outermost value has depth 0, so depth 16 passes and 17 is refused before going deeper,
  // which also bounds this function's own recursion.
  if (depth > kMaxInputDepth) return "recursion limit exceeded";
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!is_valid_utf8(text)) return std::string("invalid unicode in a string, expected UTF-8 text");
    if (text.size() > kMaxInputTextBytes) {
      return "invalid length " + std::to_string(text.size()) + ", expected a text of at most " +
             std::to_string(kMaxInputTextBytes) + " bytes";
    }
    return std::nullopt;
  }
  if (value.is_array() && value.size() > kMaxInputListItems) {
    return "invalid length " + std::to_string(value.size()) + ", expected a sequence of at most " +
           std::to_string(kMaxInputListItems) + " elements";
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      // Wrapping the key as a JSON string puts it under the same UTF-8 and length rules as a text
      // value.
      if (auto problem = check_bounds(Json(key), depth + 1)) return problem;
      if (auto problem = check_bounds(member, depth + 1)) return problem;
    }
  } else if (value.is_array()) {
    for (const Json& item : value) {
      if (auto problem = check_bounds(item, depth + 1)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

JsonFields::JsonFields(const Json& value, std::string_view record_name) : value_(value) {
  if (!value.is_object()) error_ = invalid_json_type(value, record_name);
}

const Json* JsonFields::find(std::string_view key) const {
  if (!value_.is_object()) return nullptr;
  const auto found = value_.find(key);
  return found == value_.end() ? nullptr : &*found;
}

std::optional<std::string> check_input_bounds(const Json& value) { return check_bounds(value, 0); }

}  // namespace brenlo
