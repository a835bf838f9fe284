/*
 * Collects the head of a child's error output chunk by chunk, then makes a short text of it for
 * display. The cut flag links the two steps: it tells shown_stderr that the last character may be
 * incomplete.
 */
#include "llm/cli/cli_stderr.h"

#include <algorithm>

#include "lib/secret_mask.h"
#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::size_t kKeptBytes = 64 * 1024;
constexpr std::size_t kShownChars = 400;

// The text without a last UTF-8 sequence that lacks its final bytes.
std::string_view without_split_sequence(std::string_view text) {
  // Steps back over trailing continuation bytes to the lead byte. An ending E5 88 promises three
  // bytes but has two, so both are dropped.
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 4 && is_utf8_continuation(text[lead - 1])) --lead;
  if (lead == 0) return text;
  const auto byte = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  return lead - 1 + length > text.size() ? text.substr(0, lead - 1) : text;
}

}  // namespace

void keep_stderr(StderrHead& head, std::string_view chunk) {
  // The subtraction cannot wrap as long as bytes is filled here alone, since no append goes past
  // the limit.
  const std::size_t kept = std::min(kKeptBytes - head.bytes.size(), chunk.size());
  head.bytes.append(chunk.substr(0, kept));
  head.cut = head.cut || kept < chunk.size();
}

std::string shown_stderr(const StderrHead& head, std::string_view secret) {
  const std::string_view text = head.cut ? without_split_sequence(head.bytes) : std::string_view(head.bytes);
  if (!is_valid_utf8(text)) return {};
  // Masking comes before the cut; otherwise a secret lying across the 400th character would be
  // left partly readable.
  const std::string masked = mask_secret(trim_unicode(text), secret);
  return std::string(first_chars(masked, kShownChars));
}

}  // namespace brenlo
