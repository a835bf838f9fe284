// The OLE compound-file container on any file: open it, list its streams and read each one.
#include <cstdint>

#include "convert/office/ole_container.h"
#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brenlo::office;
  static brenlo::fuzz::InputFile file(".doc");
  const auto document = open_ole(file.hold(data, size));
  if (!document) return 0;
  (void)is_encrypted_package(**document);
  for (const std::string& name : ole_stream_names(**document)) (void)read_ole_stream(**document, name);
  return 0;
}
