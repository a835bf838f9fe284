#include "config/secret_view.h"

#include "lib/text.h"
#include "platform/secret_box.h"

namespace brenlo {
namespace {

constexpr std::size_t kHintChars = 4;
constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

bool secret_is_set(const std::optional<std::string>& secret) {
  return secret && !trim_unicode(*secret).empty();
}

std::optional<std::string> secret_hint(const std::optional<std::string>& secret) {
  if (!secret_is_set(secret)) return std::nullopt;
  const std::string_view trimmed = trim_unicode(*secret);
  // Still in protected form: the key could not open it, so the user has to enter it again.
  if (is_protected_secret(trimmed)) return std::string(kUnreadableSecretHint);
  const std::string tail = tail_chars(trimmed, kHintChars);
  // A short secret would show whole; its hint says only that one is set.
  if (tail.size() == trimmed.size()) return std::string(kEllipsis);
  return std::string(kEllipsis) + tail;
}

}  // namespace brenlo
