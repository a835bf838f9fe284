// The RTF reader on any bytes.
#include <cstdint>
#include <string_view>

#include "convert/office/office_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)brenlo::office::rtf_to_markdown(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
