#include "commands/inline_image.h"

#include <array>
#include <optional>
#include <string>

#include "lib/text.h"
#include "platform/unnamed_file.h"

namespace brenlo {
namespace {

constexpr std::string_view kScheme = "data:";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view ascii_trimmed(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// The value of a base64 digit, or -1.
int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 as the engine decodes a data: address: white space anywhere, the padding optional;
// nullopt for any other character or a length no encoding gives.
std::optional<std::string> forgiving_base64(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (const char c : text) {
    if (!is_ascii_space(c)) digits += c;
  }
  if (digits.size() % 4 == 0 && digits.ends_with('=')) digits.pop_back();
  if (digits.size() % 4 == 3 && digits.ends_with('=')) digits.pop_back();
  if (digits.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  bytes.reserve(digits.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : digits) {
    const int value = base64_digit(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return bytes;
}

struct DataAddress {
  std::string type;  // lower case, without parameters
  bool base64 = false;
  std::string_view payload;
};

std::optional<DataAddress> parse_data_address(std::string_view address) {
  address = ascii_trimmed(address);
  if (address.size() < kScheme.size() || ascii_lower(address.substr(0, kScheme.size())) != kScheme) return std::nullopt;
  address.remove_prefix(kScheme.size());
  const std::size_t comma = address.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view media = ascii_trimmed(address.substr(0, comma));
  DataAddress parsed;
  parsed.payload = address.substr(comma + 1);
  if (const std::size_t last = media.rfind(';'); last != std::string_view::npos && ascii_lower(ascii_trimmed(media.substr(last + 1))) == "base64") {
    parsed.base64 = true;
    media = media.substr(0, last);
  }
  parsed.type = ascii_lower(ascii_trimmed(media.substr(0, media.find(';'))));
  return parsed;
}

}  // namespace

Result<NoteImage> open_inline_image(std::string_view address) {
  const auto parsed = parse_data_address(address);
  if (!parsed) return fail(invalid_input("不是 data: 地址的图片"));
  if (!is_note_image_type(parsed->type)) return fail(invalid_input("不允许的图片类型：" + parsed->type));
  // No picture within the bound is written in more than four characters a byte (base64 takes
  // four for three, an escaped digit three for three quarters): a longer text is not decoded.
  if (parsed->payload.size() / 4 > kMaxNoteImageBytes) return fail(classified_error(ErrorKind::LimitExceeded, "图片过大"));
  std::string bytes = percent_decode(parsed->payload);
  if (parsed->base64) {
    auto decoded = forgiving_base64(bytes);
    if (!decoded) return fail(invalid_input("图片的 base64 内容无效"));
    bytes = std::move(*decoded);
  }
  if (bytes.size() > kMaxNoteImageBytes) return fail(classified_error(ErrorKind::LimitExceeded, "图片过大"));
  auto file = unnamed_file_holding(bytes);
  if (!file) return fail(internal_error("暂存图片失败：" + file.error().message()));
  return NoteImage{parsed->type, std::move(*file), bytes.size()};
}

}  // namespace brenlo
