#include "lib/secret_mask.h"

#include <optional>

#include "lib/text.h"

namespace brenlo {
namespace {

// The bytes at `pos` that stand for `wanted`: the byte itself, or a JSON escape of it. Answers how
// many bytes were taken, or nothing when they stand for something else.
std::optional<std::size_t> match_char(std::string_view text, std::size_t pos, char wanted) {
  if (text[pos] == wanted) return 1;
  if (text[pos] != '\\' || pos + 1 >= text.size()) return std::nullopt;
  const char kind = text[pos + 1];
  if (kind == wanted && (wanted == '/' || wanted == '\\' || wanted == '"')) return 2;
  if (kind != 'u' || pos + 6 > text.size() || static_cast<unsigned char>(wanted) >= 0x80) return std::nullopt;
  int code = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    code = code * 16 + digit;
  }
  if (code != static_cast<unsigned char>(wanted)) return std::nullopt;
  return 6;
}

// The length of the occurrence of `secret` starting at `pos`, or nothing.
std::optional<std::size_t> match_secret(std::string_view text, std::size_t pos, std::string_view secret) {
  std::size_t at = pos;
  for (const char wanted : secret) {
    if (at >= text.size()) return std::nullopt;
    const std::optional<std::size_t> taken = match_char(text, at, wanted);
    if (!taken) return std::nullopt;
    at += *taken;
  }
  return at - pos;
}

}  // namespace

std::string mask_secret(std::string_view text, std::string_view secret) {
  if (secret.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  // An occurrence starts with the secret's first byte or with an escape of it.
  for (std::size_t pos = text.find_first_of(std::string{secret.front(), '\\'}); pos != std::string_view::npos;
       pos = text.find_first_of(std::string{secret.front(), '\\'}, pos)) {
    if (const std::optional<std::size_t> length = match_secret(text, pos, secret)) {
      out.append(text.substr(copied, pos - copied));
      out += "***";
      pos += *length;
      copied = pos;
    } else {
      ++pos;
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace brenlo
