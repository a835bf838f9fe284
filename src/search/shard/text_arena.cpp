#include "search/shard/text_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace brenlo::search {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Blocks pay off for many texts only: an update that keeps less than this (a few edited notes)
// takes ordinary allocations, and leaves no mapping behind for each of them.
constexpr std::uint64_t kTextsBeforeBlocks = std::uint64_t{1} << 20;
// A text larger than half a block gets a block of its own, so that no block is left half empty.
constexpr std::size_t kLargeText = kHugePageBytes / 2;

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

std::size_t page_bytes() {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

// A mapping of whole pages, unmapped when the last text in it is let go.
struct TextArena::Block {
  char* base = nullptr;
  std::size_t mapped = 0;

  Block(char* start, std::size_t bytes) : base(start), mapped(bytes) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { ::munmap(base, mapped); }

  // A block of `bytes` (a multiple of the huge page) starting on a huge-page boundary, so that
  // the system can back it with huge pages; nothing when no memory could be mapped.
  static std::shared_ptr<Block> map(std::size_t bytes) {
    const std::size_t reserved = bytes + kHugePageBytes;
    void* mapping = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(mapping);
    char* const aligned = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(start), kHugePageBytes));
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    if (aligned + bytes < start + reserved) {
      ::munmap(aligned + bytes, static_cast<std::size_t>(start + reserved - (aligned + bytes)));
    }
    ::madvise(aligned, bytes, MADV_HUGEPAGE);  // advice only: without huge pages, plain pages serve
    return std::make_shared<Block>(aligned, bytes);
  }

  // Unmaps the pages past the first `used` bytes (nothing has been written there).
  void trim(std::size_t used) {
    const std::size_t kept = round_up(used, page_bytes());
    if (kept >= mapped) return;
    ::munmap(base + kept, mapped - kept);
    mapped = kept;
  }
};

TextArena::~TextArena() {
  if (block_) block_->trim(block_used_);
}

SharedText TextArena::keep(std::string_view text) {
  kept_bytes_ += text.size();
  if (text.empty() || kept_bytes_ <= kTextsBeforeBlocks) return SharedText(std::string(text));
  std::shared_ptr<Block> block;
  std::size_t offset = 0;
  if (text.size() > kLargeText) {
    block = Block::map(round_up(text.size(), kHugePageBytes));
    if (block) block->trim(text.size());
  } else {
    if (!block_ || block_used_ + text.size() > block_->mapped) {
      if (block_) block_->trim(block_used_);
      block_ = Block::map(kHugePageBytes);
      block_used_ = 0;
    }
    block = block_;
    offset = block_used_;
    if (block) block_used_ += text.size();
  }
  if (!block) return SharedText(std::string(text));
  std::memcpy(block->base + offset, text.data(), text.size());
  return SharedText(std::shared_ptr<const void>(block), std::string_view(block->base + offset, text.size()));
}

}  // namespace brenlo::search
