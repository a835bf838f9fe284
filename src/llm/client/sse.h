// Server-sent events as the model providers stream them: the reply body arrives in chunks of
// bytes, cut anywhere, and an event ends at a blank line. SseSplitter keeps the unfinished tail
// and hands out the data payloads of each complete event, in order.
//
// Lines may end in "\n", "\r\n" or a lone "\r", even mixed, and a "\r\n" may be cut between two
// chunks. Bytes are kept as they came until an event is complete, so a character whose UTF-8
// bytes were cut between chunks arrives whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brenlo {

class SseSplitter {
 public:
  // Appends one chunk and answers the payloads of the events it completed. A payload is the
  // text after "data:" at the very start of a line, trimmed of white space; empty payloads and
  // the end marker "[DONE]" are left out (a stream may go on after it). Other lines (comments
  // starting with ":", "event:", "id:", a line with a blank before "data:") are skipped.
  std::vector<std::string> push(std::string_view chunk);

  // Bytes of the event not yet complete; text left here when the body ends is discarded.
  std::size_t buffered_bytes() const { return buffer_.size(); }

 private:
  std::string buffer_;       // line ends already made "\n"
  bool dropped_cr_ = false;  // the last chunk ended in "\r": a "\n" opening the next belongs to it
};

}  // namespace brenlo
