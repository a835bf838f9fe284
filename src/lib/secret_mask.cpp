#include "lib/secret_mask.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::size_t kLongestByteForm = 6;  // "\u00XX"

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letter(char a, char b) { return ascii_lower_char(a) == ascii_lower_char(b); }

// The value of the `digits` hex digits at `pos`, or nothing.
std::optional<int> hex_at(std::string_view text, std::size_t pos, std::size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    const int digit = hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The bytes at `pos` that stand for `wanted`: the byte itself (a letter in either case), a percent
// escape, "+" for a space, or a JSON escape. Answers how many bytes were taken, or nothing.
std::optional<std::size_t> match_char(std::string_view text, std::size_t pos, char wanted) {
  const char found = text[pos];
  if (same_letter(found, wanted)) return 1;
  if (found == '+' && wanted == ' ') return 1;
  if (found == '%') {
    const auto code = hex_at(text, pos + 1, 2);
    if (code && same_letter(static_cast<char>(*code), wanted)) return 3;
    return std::nullopt;
  }
  if (found != '\\' || pos + 1 >= text.size()) return std::nullopt;
  const char kind = text[pos + 1];
  if (kind == wanted && (wanted == '/' || wanted == '\\' || wanted == '"')) return 2;
  if (kind != 'u' || static_cast<unsigned char>(wanted) >= 0x80) return std::nullopt;
  const auto code = hex_at(text, pos + 2, 4);
  if (!code || *code >= 0x80 || !same_letter(static_cast<char>(*code), wanted)) return std::nullopt;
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

// The bytes an occurrence may start with.
std::string first_byte_forms(char first) {
  std::string forms = {first, '\\', '%'};
  if (first >= 'a' && first <= 'z') forms += static_cast<char>(first - 'a' + 'A');
  if (first >= 'A' && first <= 'Z') forms += static_cast<char>(first - 'A' + 'a');
  if (first == ' ') forms += '+';
  return forms;
}

}  // namespace

std::string mask_secret(std::string_view text, std::string_view secret) {
  if (secret.empty()) return std::string(text);
  const std::string starts = first_byte_forms(secret.front());
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t pos = text.find_first_of(starts); pos != std::string_view::npos;
       pos = text.find_first_of(starts, pos)) {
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

std::string mask_secrets(std::string_view text, std::span<const std::string> secrets) {
  std::vector<std::string_view> longest_first(secrets.begin(), secrets.end());
  std::ranges::stable_sort(longest_first, [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  std::string masked(text);
  for (std::string_view secret : longest_first) masked = mask_secret(masked, secret);
  return masked;
}

std::size_t longest_secret_form(std::string_view secret) { return kLongestByteForm * secret.size(); }

}  // namespace brenlo
