#include "convert/zip/zip_decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>

#include "convert/zip/inflate64.h"

namespace brenlo::zip {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// XZ streams name their dictionary in the header; a crafted one could ask for 1.5 GiB. Real
// archives use at most 64 MiB (preset 9).
constexpr std::uint64_t kXzMemoryLimit = 256ULL * 1024 * 1024;

// What one call of a library decoder did.
struct Step {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool finished = false;  // the stream's end was reached
};

AppError damaged(std::string_view codec, std::string_view detail) {
  return internal_error("压缩数据损坏（" + std::string(codec) + "：" + std::string(detail) + "）");
}

// Feeds a library decoder chunk by chunk until its stream ends or the output is full. The step
// gets the pending input, the output room and whether the input has run out; a step that makes
// no progress after the input ran out means the stream was cut short.
template <typename StepFn>
Result<void> pump(CompressedInput& input, DecodedOutput& output, StepFn step) {
  std::span<const std::uint8_t> pending;
  bool input_ended = false;
  while (output.room() > 0) {
    if (pending.empty() && !input_ended) {
      auto chunk = next_compressed_chunk(input);
      if (!chunk) return std::unexpected(chunk.error());
      pending = *chunk;
      input_ended = pending.empty();
    }
    Result<Step> done = step(pending, output.cursor(), output.room(), input_ended);
    if (!done) return std::unexpected(done.error());
    pending = pending.subspan(done->consumed);
    output.produced += done->produced;
    if (done->finished) return {};
    if (input_ended && done->consumed == 0 && done->produced == 0) return fail(truncated_stream());
  }
  return {};
}

unsigned int clamp_uint(std::size_t n) { return static_cast<unsigned int>(std::min<std::size_t>(n, UINT_MAX)); }

Result<void> decode_stored(CompressedInput& input, DecodedOutput& output) {
  while (output.room() > 0) {
    auto chunk = next_compressed_chunk(input);
    if (!chunk) return std::unexpected(chunk.error());
    if (chunk->empty()) return {};
    const std::size_t n = std::min(chunk->size(), output.room());
    std::memcpy(output.cursor(), chunk->data(), n);
    output.produced += n;
  }
  return {};
}

Result<void> decode_deflate(CompressedInput& input, DecodedOutput& output) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(internal_error("无法初始化 deflate 解码器"));
  const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  return pump(input, output, [&](std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t room,
                                 bool) -> Result<Step> {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = clamp_uint(in.size());
    z.next_out = out;
    z.avail_out = clamp_uint(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const Step step{in.size() - z.avail_in, clamp_uint(room) - z.avail_out, rc == Z_STREAM_END};
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      return fail(damaged("deflate", z.msg ? z.msg : std::to_string(rc)));
    }
    return step;
  });
}

Result<void> decode_bzip2(CompressedInput& input, DecodedOutput& output) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return fail(internal_error("无法初始化 bzip2 解码器"));
  const std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&bz, BZ2_bzDecompressEnd);
  return pump(input, output, [&](std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t room,
                                 bool) -> Result<Step> {
    bz.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
    bz.avail_in = clamp_uint(in.size());
    bz.next_out = reinterpret_cast<char*>(out);
    bz.avail_out = clamp_uint(room);
    const int rc = BZ2_bzDecompress(&bz);
    if (rc != BZ_OK && rc != BZ_STREAM_END) return fail(damaged("bzip2", std::to_string(rc)));
    return Step{in.size() - bz.avail_in, clamp_uint(room) - bz.avail_out, rc == BZ_STREAM_END};
  });
}

std::string lzma_error_text(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEMLIMIT_ERROR: return "需要的内存超过上限";
    case LZMA_FORMAT_ERROR: return "格式无法识别";
    case LZMA_OPTIONS_ERROR: return "不支持的选项";
    case LZMA_DATA_ERROR: return "数据损坏";
    default: return std::to_string(static_cast<int>(rc));
  }
}

// Runs an initialised liblzma stream (XZ or raw LZMA) over the input.
Result<void> run_lzma(lzma_stream& stream, std::string_view codec, CompressedInput& input,
                      DecodedOutput& output) {
  return pump(input, output, [&](std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t room,
                                 bool input_ended) -> Result<Step> {
    stream.next_in = in.data();
    stream.avail_in = in.size();
    stream.next_out = out;
    stream.avail_out = room;
    const lzma_ret rc = lzma_code(&stream, input_ended ? LZMA_FINISH : LZMA_RUN);
    const Step step{in.size() - stream.avail_in, room - stream.avail_out, rc == LZMA_STREAM_END};
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) {
      return fail(damaged(codec, lzma_error_text(rc)));
    }
    return step;
  });
}

Result<void> decode_xz(CompressedInput& input, DecodedOutput& output) {
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_stream_decoder(&stream, kXzMemoryLimit, 0);
  if (rc != LZMA_OK) return fail(internal_error("无法初始化 XZ 解码器"));
  const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&stream, lzma_end);
  return run_lzma(stream, "XZ", input, output);
}

// ZIP's LZMA: a 4-byte header (encoder version, size of the properties), the LZMA properties,
// then raw LZMA data with or without an end marker. The declared size tells where it ends.
Result<void> decode_lzma(CompressedInput& input, DecodedOutput& output) {
  std::uint8_t header[4];
  if (auto taken = take_compressed_bytes(input, header); !taken) return fail(truncated_stream());
  const std::size_t properties_size = header[2] | (header[3] << 8);
  if (properties_size != 5) return fail(damaged("LZMA", "属性长度不正确"));
  std::uint8_t properties[5];
  if (auto taken = take_compressed_bytes(input, properties); !taken) return fail(truncated_stream());

  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, properties, sizeof properties) != LZMA_OK) {
    return fail(damaged("LZMA", "属性无效"));
  }
  const std::unique_ptr<void, void (*)(void*)> options_guard(filters[0].options, std::free);
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // Expect exactly the declared size (the output's capacity less the spare byte); the end
  // marker may follow it. A dictionary larger than the whole output is never needed, so a header
  // asking for gigabytes costs no more than the output; one declaring less than the decoder's
  // smallest dictionary (0 included) gets the smallest.
  const std::uint64_t expected = output.bytes.size() - 1;
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options->ext_size_low = static_cast<std::uint32_t>(expected);
  options->ext_size_high = static_cast<std::uint32_t>(expected >> 32);
  options->dict_size = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(std::min<std::uint64_t>(expected, options->dict_size), LZMA_DICT_SIZE_MIN));

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return fail(internal_error("无法初始化 LZMA 解码器"));
  const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&stream, lzma_end);
  return run_lzma(stream, "LZMA", input, output);
}

// A zstd entry may hold several frames; it ends cleanly only at a frame boundary.
Result<void> decode_zstd(CompressedInput& input, DecodedOutput& output) {
  const std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return fail(internal_error("无法初始化 zstd 解码器"));
  std::size_t frame_hint = 0;  // 0 at a frame boundary
  return pump(input, output, [&](std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t room,
                                 bool input_ended) -> Result<Step> {
    if (in.empty() && input_ended && frame_hint == 0) return Step{0, 0, true};
    ZSTD_inBuffer source{in.data(), in.size(), 0};
    ZSTD_outBuffer target{out, room, 0};
    const std::size_t rc = ZSTD_decompressStream(context.get(), &target, &source);
    if (ZSTD_isError(rc)) return fail(damaged("zstd", ZSTD_getErrorName(rc)));
    frame_hint = rc;
    return Step{source.pos, target.pos, false};
  });
}

}  // namespace

AppError truncated_stream() { return internal_error("压缩数据不完整"); }

Result<std::span<const std::uint8_t>> next_compressed_chunk(CompressedInput& input) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(input.remaining, kChunkBytes));
  input.chunk.resize(n);
  if (n == 0) return std::span<const std::uint8_t>{};
  if (auto read = read_zip_bytes(*input.source, input.offset, input.chunk); !read) {
    return std::unexpected(read.error());
  }
  input.offset += n;
  input.remaining -= n;
  return std::span<const std::uint8_t>(input.chunk);
}

Result<void> take_compressed_bytes(CompressedInput& input, std::span<std::uint8_t> out) {
  if (out.size() > input.remaining) return fail(truncated_stream());
  if (auto read = read_zip_bytes(*input.source, input.offset, out); !read) return read;
  input.offset += out.size();
  input.remaining -= out.size();
  return {};
}

bool is_supported_zip_method(std::uint16_t method) {
  switch (method) {
    case kMethodStored:
    case kMethodDeflate:
    case kMethodDeflate64:
    case kMethodBzip2:
    case kMethodLzma:
    case kMethodZstd:
    case kMethodXz: return true;
    default: return false;
  }
}

Result<void> decode_zip_data(std::uint16_t method, CompressedInput& input, DecodedOutput& output) {
  switch (method) {
    case kMethodStored: return decode_stored(input, output);
    case kMethodDeflate: return decode_deflate(input, output);
    case kMethodDeflate64: return inflate64(input, output);
    case kMethodBzip2: return decode_bzip2(input, output);
    case kMethodLzma: return decode_lzma(input, output);
    case kMethodZstd: return decode_zstd(input, output);
    case kMethodXz: return decode_xz(input, output);
    default: return fail(internal_error("不支持的压缩方法 " + std::to_string(method)));
  }
}

}  // namespace brenlo::zip
