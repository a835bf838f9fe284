// The body of a reply to a page's request: bytes of its own, or a part of a memory file that the
// reply shares with whoever else holds the file (a window's document), so that answering with
// the whole file, or a range of it, copies nothing. Copies of a body share its bytes, which never
// change while a body holds them; any thread may hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/sealed_memory.h"
#include "platform/unique_fd.h"

namespace brenlo::shell {

class ReplyBody {
 public:
  // The body's own bytes.
  ReplyBody(std::string text = {});  // NOLINT(google-explicit-constructor): a text is a body
  ReplyBody(const char* text) : ReplyBody(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  // The whole of `file`'s bytes; the reply reads only those already written.
  explicit ReplyBody(std::shared_ptr<const MemoryFile> file);

  std::string_view bytes() const { return bytes_; }

  // The `size` bytes from `first` on (within bytes()), sharing this body's owner.
  ReplyBody part(std::size_t first, std::size_t size) const;

  // A read-only descriptor of the sealed memory file whose whole content the body is, for handing
  // to another process; nullopt when the body is anything else (its own bytes, a part of a file,
  // a file not yet sealed).
  std::optional<UniqueFd> whole_sealed_file() const;

 private:
  std::variant<std::shared_ptr<const std::string>, std::shared_ptr<const MemoryFile>> owner_;
  std::string_view bytes_;
};

// A body read from an open file as the page takes it, never held whole in memory: the file's
// first `length` bytes.
struct StreamedFile {
  UniqueFd file;
  std::uint64_t length = 0;
};

}  // namespace brenlo::shell
