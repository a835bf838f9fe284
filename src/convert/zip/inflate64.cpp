#include "convert/zip/inflate64.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brenlo::zip {
namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 32;
constexpr std::uint16_t kEndOfBlock = 256;

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                    15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, kDistanceCodes> kDistanceBase{
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, kDistanceCodes> kDistanceExtra{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,  4,
                                                                  4, 5, 5,  6,  6,  7,  7,  8,  8,  9,  9,
                                                                  10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block sends the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

AppError damaged(const char* detail) { return internal_error(std::string("压缩数据损坏（Deflate64：") + detail + "）"); }

// Bits of the compressed stream, least significant first. Past the end it supplies zero bits so
// that a lookup may peek ahead, but consuming one of them is an error.
struct BitReader {
  CompressedInput& input;
  std::span<const std::uint8_t> chunk{};
  std::size_t position = 0;
  std::uint64_t bits = 0;
  int count = 0;
  int padding = 0;  // zero bits supplied past the end, at the top of `bits`

  Result<void> fill(int wanted) {
    while (count < wanted) {
      if (position == chunk.size() && padding == 0) {
        auto next = next_compressed_chunk(input);
        if (!next) return std::unexpected(next.error());
        chunk = *next;
        position = 0;
      }
      if (position < chunk.size()) {
        bits |= std::uint64_t{chunk[position++]} << count;
      } else {
        padding += 8;
      }
      count += 8;
    }
    return {};
  }

  Result<void> drop(int n) {
    if (n > count - padding) return fail(truncated_stream());
    bits >>= n;
    count -= n;
    return {};
  }

  Result<std::uint32_t> take(int n) {
    if (n == 0) return 0u;
    if (auto filled = fill(n); !filled) return std::unexpected(filled.error());
    const auto value = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
    if (auto dropped = drop(n); !dropped) return std::unexpected(dropped.error());
    return value;
  }
};

// A canonical Huffman code as a lookup table indexed by the next `bits` input bits; each entry
// holds symbol << 4 | code length, 0 where no code matches.
struct HuffmanCode {
  std::vector<std::uint16_t> table;
  int bits = 1;
};

Result<HuffmanCode> build_code(std::span<const std::uint8_t> lengths) {
  std::array<int, kMaxCodeBits + 1> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  int left = 1;
  HuffmanCode code;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    left = (left << 1) - count[length];
    if (left < 0) return fail(damaged("霍夫曼编码超额"));
    if (count[length] > 0) code.bits = length;
  }
  std::array<std::uint32_t, kMaxCodeBits + 2> next{};
  for (int length = 1; length <= kMaxCodeBits; ++length) next[length + 1] = (next[length] + count[length]) << 1;
  code.table.assign(std::size_t{1} << code.bits, 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) continue;
    std::uint32_t canonical = next[length]++;
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i, canonical >>= 1) reversed = (reversed << 1) | (canonical & 1);
    for (std::size_t i = reversed; i < code.table.size(); i += std::size_t{1} << length) {
      code.table[i] = static_cast<std::uint16_t>(symbol << 4 | length);
    }
  }
  return code;
}

Result<std::uint16_t> decode_symbol(BitReader& reader, const HuffmanCode& code) {
  if (auto filled = reader.fill(code.bits); !filled) return std::unexpected(filled.error());
  const std::uint16_t entry = code.table[reader.bits & (code.table.size() - 1)];
  if (entry == 0) return fail(damaged("无效的霍夫曼码"));
  if (auto dropped = reader.drop(entry & 0xF); !dropped) return std::unexpected(dropped.error());
  return static_cast<std::uint16_t>(entry >> 4);
}

struct BlockCodes {
  HuffmanCode literal_length;
  HuffmanCode distance;
};

Result<BlockCodes> fixed_codes() {
  std::array<std::uint8_t, kLiteralLengthCodes> literal{};
  for (int i = 0; i < kLiteralLengthCodes; ++i) literal[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  std::array<std::uint8_t, kDistanceCodes> distance{};
  distance.fill(5);
  auto literal_code = build_code(literal);
  auto distance_code = build_code(distance);
  if (!literal_code || !distance_code) return fail(damaged("固定编码"));
  return BlockCodes{std::move(*literal_code), std::move(*distance_code)};
}

Result<BlockCodes> read_dynamic_codes(BitReader& reader) {
  auto hlit = reader.take(5);
  auto hdist = reader.take(5);
  auto hclen = reader.take(4);
  if (!hlit || !hdist || !hclen) return fail(truncated_stream());
  const std::size_t literal_count = *hlit + 257;
  const std::size_t distance_count = *hdist + 1;
  std::array<std::uint8_t, 19> code_length_lengths{};
  for (std::size_t i = 0; i < *hclen + 4; ++i) {
    auto length = reader.take(3);
    if (!length) return std::unexpected(length.error());
    code_length_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(*length);
  }
  auto code_length_code = build_code(code_length_lengths);
  if (!code_length_code) return std::unexpected(code_length_code.error());

  std::vector<std::uint8_t> lengths;
  lengths.reserve(literal_count + distance_count);
  while (lengths.size() < literal_count + distance_count) {
    auto symbol = decode_symbol(reader, *code_length_code);
    if (!symbol) return std::unexpected(symbol.error());
    if (*symbol < 16) {
      lengths.push_back(static_cast<std::uint8_t>(*symbol));
      continue;
    }
    if (*symbol == 16 && lengths.empty()) return fail(damaged("重复码之前没有长度"));
    const std::uint8_t value = *symbol == 16 ? lengths.back() : 0;
    const int extra_bits = *symbol == 16 ? 2 : *symbol == 17 ? 3 : 7;
    const int base = *symbol == 16 ? 3 : *symbol == 17 ? 3 : 11;
    auto extra = reader.take(extra_bits);
    if (!extra) return std::unexpected(extra.error());
    const std::size_t repeat = base + *extra;
    if (lengths.size() + repeat > literal_count + distance_count) return fail(damaged("码长超出范围"));
    lengths.insert(lengths.end(), repeat, value);
  }
  const std::span<const std::uint8_t> all(lengths);
  if (all[kEndOfBlock] == 0) return fail(damaged("缺少块结束码"));
  auto literal_code = build_code(all.first(literal_count));
  if (!literal_code) return std::unexpected(literal_code.error());
  auto distance_code = build_code(all.subspan(literal_count));
  if (!distance_code) return std::unexpected(distance_code.error());
  return BlockCodes{std::move(*literal_code), std::move(*distance_code)};
}

Result<void> copy_stored_block(BitReader& reader, DecodedOutput& output) {
  if (auto aligned = reader.drop(reader.count % 8); !aligned) return aligned;
  auto length = reader.take(16);
  auto complement = reader.take(16);
  if (!length || !complement) return fail(truncated_stream());
  if ((*length ^ 0xFFFF) != *complement) return fail(damaged("存储块长度校验失败"));
  for (std::uint32_t i = 0; i < *length && output.room() > 0; ++i) {
    auto byte = reader.take(8);
    if (!byte) return std::unexpected(byte.error());
    *output.cursor() = static_cast<std::uint8_t>(*byte);
    ++output.produced;
  }
  return {};
}

// Decodes one Huffman-coded block up to its end code, or until the output is full.
Result<void> inflate_block(BitReader& reader, const BlockCodes& codes, DecodedOutput& output) {
  while (output.room() > 0) {
    auto symbol = decode_symbol(reader, codes.literal_length);
    if (!symbol) return std::unexpected(symbol.error());
    if (*symbol < 256) {
      *output.cursor() = static_cast<std::uint8_t>(*symbol);
      ++output.produced;
      continue;
    }
    if (*symbol == kEndOfBlock) return {};
    const std::size_t length_index = *symbol - 257;
    if (length_index >= kLengthBase.size()) return fail(damaged("无效的长度码"));
    auto length_extra = reader.take(kLengthExtra[length_index]);
    if (!length_extra) return std::unexpected(length_extra.error());
    auto distance_symbol = decode_symbol(reader, codes.distance);
    if (!distance_symbol) return std::unexpected(distance_symbol.error());
    auto distance_extra = reader.take(kDistanceExtra[*distance_symbol]);
    if (!distance_extra) return std::unexpected(distance_extra.error());
    const std::size_t length = kLengthBase[length_index] + *length_extra;
    const std::size_t distance = kDistanceBase[*distance_symbol] + *distance_extra;
    if (distance > output.produced) return fail(damaged("回溯距离超出已解出的数据"));
    std::uint8_t* out = output.cursor();
    const std::size_t copied = std::min(length, output.room());
    for (std::size_t i = 0; i < copied; ++i) out[i] = out[i - distance];  // may overlap itself
    output.produced += copied;
  }
  return {};
}

}  // namespace

Result<void> inflate64(CompressedInput& input, DecodedOutput& output) {
  static const Result<BlockCodes> fixed = fixed_codes();
  if (!fixed) return std::unexpected(fixed.error());
  BitReader reader{input};
  bool final_block = false;
  while (!final_block && output.room() > 0) {
    auto header = reader.take(3);
    if (!header) return std::unexpected(header.error());
    final_block = (*header & 1) != 0;
    Result<void> block;
    switch (*header >> 1) {
      case 0: block = copy_stored_block(reader, output); break;
      case 1: block = inflate_block(reader, *fixed, output); break;
      case 2: {
        auto codes = read_dynamic_codes(reader);
        if (!codes) return std::unexpected(codes.error());
        block = inflate_block(reader, *codes, output);
        break;
      }
      default: return fail(damaged("无效的块类型"));
    }
    if (!block) return block;
  }
  return {};
}

}  // namespace brenlo::zip
