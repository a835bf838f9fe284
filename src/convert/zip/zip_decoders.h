// The decoders of the ZIP reader, one per compression method, behind one call. Internal to the
// reader: zip_archive.cpp drives them with an entry's compressed bytes and a bounded output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/zip/zip_archive.h"

namespace brenlo::zip {

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodDeflate64 = 9;
inline constexpr std::uint16_t kMethodBzip2 = 12;
inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodZstd = 93;
inline constexpr std::uint16_t kMethodXz = 95;
inline constexpr std::uint16_t kMethodWinZipAes = 99;

// The compressed bytes of one entry, read from the source a chunk at a time.
struct CompressedInput {
  const ZipSource* source = nullptr;
  std::uint64_t offset = 0;     // of the next byte not yet read
  std::uint64_t remaining = 0;  // compressed bytes not yet read
  std::vector<std::uint8_t> chunk;
};

// The next chunk (at most 64 KiB); empty once every compressed byte has been handed out.
Result<std::span<const std::uint8_t>> next_compressed_chunk(CompressedInput& input);

// The error of a compressed stream whose input runs out before the stream's end.
AppError truncated_stream();

// Exactly out.size() bytes from the front of the input (a method's own header).
Result<void> take_compressed_bytes(CompressedInput& input, std::span<std::uint8_t> out);

// The output of one entry, with a fixed capacity: decoders stop when it is full. The reader gives
// it room for the declared size plus one byte, so more data than declared is seen, never made.
struct DecodedOutput {
  std::string bytes;  // sized to the capacity
  std::size_t produced = 0;

  std::size_t room() const { return bytes.size() - produced; }
  std::uint8_t* cursor() { return reinterpret_cast<std::uint8_t*>(bytes.data()) + produced; }
};

bool is_supported_zip_method(std::uint16_t method);

// Decodes until the compressed stream ends or the output is full. Input that runs out before the
// stream's end and damaged data are errors, with the decoder's description as text.
Result<void> decode_zip_data(std::uint16_t method, CompressedInput& input, DecodedOutput& output);

}  // namespace brenlo::zip
