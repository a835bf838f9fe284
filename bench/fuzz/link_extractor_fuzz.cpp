// The link extractor on any note text, with the options taken from the first byte: every link
// must serialise, and its line must lie within the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/link_extractor.h"
#include "analysis/pattern.h"
#include "lib/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool reference_links = (data[0] & 1) != 0;
  const std::uint64_t line_offset = data[0] >> 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!brenlo::is_valid_utf8(text)) return 0;
  const std::vector<std::string> assets = {"png", "PDF", "jpg"};
  try {
    const auto extracted = brenlo::analysis::extract_links(text, line_offset, reference_links, assets);
    const std::uint64_t lines = line_offset + 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    for (const auto& link : extracted.links) {
      (void)brenlo::analysis::to_json(link).dump();
      if (link.line <= line_offset || link.line > lines) std::abort();
    }
    (void)brenlo::analysis::to_json(extracted.excluded).dump();
  } catch (const brenlo::analysis::PatternFailure&) {
    // The pattern engine's own limit on pathological input: reported, not a fault.
  }
  return 0;
}
