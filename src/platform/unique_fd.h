// One open descriptor with one owner: closed when the owner goes out of scope, so that no path
// of the caller (an early return, an error) can leak it or close it twice.
#pragma once

#include <unistd.h>

#include <utility>

namespace brenlo {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes ownership of `fd`; -1 holds nothing.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  // The descriptor, -1 when none is held; it stays owned here.
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it; the caller closes it.
  int release() { return std::exchange(fd_, -1); }

  // Closes the held descriptor, if any, and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace brenlo
