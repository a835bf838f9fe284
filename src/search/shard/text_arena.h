// Where one worker of an index update keeps the texts it reads. Memory fresh from the system costs
// a page fault per page, and on a virtual machine a fault can cost more than copying the page's
// text out of the page cache: a build that holds a few hundred megabytes of notes spent more time
// taking pages than reading. Once a worker has kept a little text, the next texts go into large
// blocks mapped at once, backed by huge pages where the system allows them (one fault per 2 MiB
// instead of 512), and each block lives as long as any text in it is used.
//
// An arena is used by one thread at a time; the texts it hands out may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "search/shard/shard_format.h"

namespace brenlo::search {

class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  // Hands the unused end of the current block back to the system.
  ~TextArena();

  // A copy of `text`, kept as long as the answer (or a copy of it) is used.
  SharedText keep(std::string_view text);

  // A buffer to read a text into before keeping it: it keeps its capacity from text to text, so
  // the reads take no fresh memory of their own.
  std::string& read_buffer() { return read_buffer_; }

 private:
  struct Block;

  std::shared_ptr<Block> block_;  // the block being filled, if any
  std::size_t block_used_ = 0;
  std::uint64_t kept_bytes_ = 0;
  std::string read_buffer_;
};

}  // namespace brenlo::search
