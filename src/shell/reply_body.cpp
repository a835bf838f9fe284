/*
 * Pairs a view with a shared owner of the bytes, so a part narrows the view and keeps the owner.
 */
#include "shell/reply_body.h"

#include <utility>

namespace brenlo::shell {

ReplyBody::ReplyBody(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  bytes_ = *owned;
  owner_ = std::move(owned);
}

// owner_ is declared before bytes_, so moving `file` in the initializer list would leave it null
// when bytes() is called.
ReplyBody::ReplyBody(std::shared_ptr<const MemoryFile> file) : bytes_(file->bytes()) { owner_ = std::move(file); }

ReplyBody ReplyBody::part(std::size_t first, std::size_t size) const {
  ReplyBody shared = *this;
  shared.bytes_ = bytes_.substr(first, size);
  return shared;
}

std::optional<UniqueFd> ReplyBody::whole_sealed_file() const {
  const auto* file = std::get_if<std::shared_ptr<const MemoryFile>>(&owner_);
  if (file == nullptr || bytes_.size() != (*file)->size()) return std::nullopt;
  auto shared = (*file)->share();
  if (!shared) return std::nullopt;
  return std::move(*shared);
}

}  // namespace brenlo::shell
