// The MOBI reader on any file: the whole conversion, header, records and text.
#include <cstdint>

#include "convert/ebook/ebook.h"
#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static brenlo::fuzz::InputFile file(".mobi");
  (void)brenlo::mobi_to_text(file.hold(data, size));
  return 0;
}
