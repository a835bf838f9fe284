/*
 * Measures and cuts UTF-8 text by stepping from character to character; counting and cutting share
 * one length function, so they agree on malformed text too.
 */
#include "knowledge/retriever/char_count.h"

#include <algorithm>

namespace brenlo {
namespace {

// Continuation bytes have the form 10xxxxxx: 0xB8 & 0xC0 is 0x80, while the lead byte 0xE4 gives
// 0xC0.
bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::size_t utf8_char_length(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (length < 4 && at + length < text.size() && is_continuation(text[at + length])) ++length;
  return length;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += utf8_char_length(text, at)) ++count;
  return count;
}

std::string_view head_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; end < text.size() && count > 0; --count) end += utf8_char_length(text, end);
  return text.substr(0, std::min(end, text.size()));
}

}  // namespace brenlo
