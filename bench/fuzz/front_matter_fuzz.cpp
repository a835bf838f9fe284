// The front-matter parser on any note: its map must always serialise (valid UTF-8 out of valid
// UTF-8 in) and the body must be the tail of the note.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/front_matter.h"
#include "lib/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string note(reinterpret_cast<const char*>(data), size);
  std::erase(note, '\r');  // notes reach the parser with "\n" line ends only
  if (!brenlo::is_valid_utf8(note)) return 0;
  const auto result = brenlo::analysis::parse_front_matter(note);
  (void)result.map.dump();
  const bool body_is_tail = result.body.data() + result.body.size() == note.data() + note.size() &&
                            result.body.size() <= note.size();
  if (!body_is_tail) std::abort();
  return 0;
}
