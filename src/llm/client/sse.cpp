/*
 * Turns a byte stream into event payloads in two steps: push rewrites the line ends into the
 * buffer, then cuts the buffer at blank lines and has collect_payloads pick out the data lines.
 * Normalising first lets one search for "\n\n" find every event end. Chunks must be pushed in
 * stream order, as the buffer and the "\r" flag carry over.
 */
#include "llm/client/sse.h"

#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::string_view kDataField = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";

// Appends the chunk with every line end made "\n". Answers whether the chunk ended in "\r".
bool append_normalised(std::string& buffer, std::string_view chunk, bool dropped_cr) {
  // An empty chunk keeps the flag: "\r", "", "\n" is still one line end.
  if (chunk.empty()) return dropped_cr;
  std::size_t at = 0;
  if (dropped_cr && chunk.front() == '\n') at = 1;
  for (; at < chunk.size(); ++at) {
    const char byte = chunk[at];
    if (byte != '\r') {
      buffer.push_back(byte);
      continue;
    }
    buffer.push_back('\n');
    if (at + 1 < chunk.size() && chunk[at + 1] == '\n') ++at;
  }
  return chunk.back() == '\r';
}

void collect_payloads(std::string_view event, std::vector<std::string>& payloads) {
  while (!event.empty()) {
    const std::size_t end = event.find('\n');
    const std::string_view line = event.substr(0, end);
    event = end == std::string_view::npos ? std::string_view() : event.substr(end + 1);
    if (!line.starts_with(kDataField)) continue;
    const std::string_view payload = trim_unicode(line.substr(kDataField.size()));
    if (payload.empty() || payload == kDoneMarker) continue;
    payloads.emplace_back(payload);
  }
}

}  // namespace

std::vector<std::string> SseSplitter::push(std::string_view chunk) {
  dropped_cr_ = append_normalised(buffer_, chunk, dropped_cr_);
  std::vector<std::string> payloads;
  std::size_t start = 0;
  // For "data: a\n\ndata: b", blank is 7 and start becomes 9, so "a" is handed out and "data: b"
  // stays buffered.
  for (std::size_t blank = buffer_.find("\n\n"); blank != std::string::npos; blank = buffer_.find("\n\n", start)) {
    collect_payloads(std::string_view(buffer_).substr(start, blank - start), payloads);
    start = blank + 2;
  }
  buffer_.erase(0, start);
  return payloads;
}

}  // namespace brenlo
