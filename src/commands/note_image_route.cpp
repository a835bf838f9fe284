/*
 * Opens and checks images for the image routes on the blocking pool, through one process-wide line
 * that bounds how many are in hand. Both entry points queue a closure holding only the text of the
 * request. When its turn comes, the closure opens the image, has its bounds judged through the
 * open descriptor, and passes the resulting status to the caller's callback.
 */
#include "commands/note_image_route.h"

#include <deque>
#include <mutex>
#include <utility>

#include "commands/image_bounds.h"
#include "commands/inline_image.h"
#include "commands/svg_bounds.h"
#include "lib/runtime.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

// Tasks of which at most kMaxImageChecks run at once, in the order they came.
class CheckLine {
 public:
  // The slot is taken under the lock before the task is spawned, so two callers cannot both claim
  // the last one. With four running, a fifth task is only stored, and finished() starts it later.
  void run(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (running_ == kMaxImageChecks) {
        waiting_.push_back(std::move(task));
        return;
      }
      ++running_;
    }
    start(std::move(task));
  }

 private:
  void start(std::function<void()> task) {
    spawn_blocking([this, task = std::move(task)] {
      task();
      finished();
    });
  }

  // A waiting task inherits the slot of the one that ended, so running_ drops only when nobody
  // waits. Lowering it first would let a newcomer in run() overtake the queue.
  void finished() {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        --running_;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Started after the lock is released, so the pool is not entered with mutex_ held.
    start(std::move(next));
  }

  std::mutex mutex_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> waiting_;
};

CheckLine& check_line() {
  static CheckLine& line = *new CheckLine;  // tasks may finish while the program ends
  return line;
}

std::optional<ImageRefusal> refusal_of(const NoteImage& image) {
  const ByteReader read = [fd = image.file.get()](std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t total = 0;
    // A single read may return fewer bytes than asked, so reading goes on until the span is full.
    // End of file or an error ends it early, and the checker sees the short count.
    while (total < into.size()) {
      const auto got = read_some_at(fd, into.subspan(total), offset + total);
      if (!got || *got == 0) break;
      total += *got;
    }
    return total;
  };
  if (image.content_type == "image/svg+xml") return svg_image_refusal(read, image.size);
  return raster_image_refusal(read, image.size);
}

// The answer for an image as it was opened (or why it could not be).
NoteImageAnswer checked(Result<NoteImage> image) {
  if (!image) {
    const AppError& error = image.error();
    // An image over the size limit fails already on opening, yet it is answered as a refusal with
    // a code, like one that fails the bounds check. Other opening errors become 404 with their
    // text.
    if (error.variant == AppError::Variant::Classified && error.kind == ErrorKind::LimitExceeded) {
      return {kImageRefusedStatus, std::string(refusal_code(ImageRefusal::TooLarge)), std::nullopt};
    }
    return {404, render_app_error(error), std::nullopt};
  }
  if (const auto refusal = refusal_of(*image)) return {kImageRefusedStatus, std::string(refusal_code(*refusal)), std::nullopt};
  // The image is moved out only after refusal_of has finished reading through its descriptor.
  return {200, {}, std::move(*image)};
}

}  // namespace

void answer_note_image(std::string relative, std::function<void(NoteImageAnswer)> answer) {
  // The answer callback runs inside the task, so the slot stays taken until it returns.
  check_line().run([relative = std::move(relative), answer = std::move(answer)] { answer(checked(open_active_note_image(relative))); });
}

void answer_inline_image(std::string address, std::function<void(NoteImageAnswer)> answer) {
  check_line().run([address = std::move(address), answer = std::move(answer)] { answer(checked(open_inline_image(address))); });
}

}  // namespace brenlo
