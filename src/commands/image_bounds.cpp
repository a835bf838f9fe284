#include "commands/image_bounds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace brenlo {
namespace {

// ---- raster headers ------------------------------------------------------------------------

// An image's canvas and how many frames of it the engine decodes: each frame of an animation is
// decoded into a buffer of the whole canvas, however small the part of it the frame changes.
struct Dimensions {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t frames = 1;
};

// `count` bytes from `offset`, or nullopt when the data ends before them.
template <std::size_t count>
std::optional<std::array<std::uint8_t, count>> bytes_at(const ByteReader& read, std::uint64_t offset) {
  std::array<std::uint8_t, count> bytes{};
  if (read(offset, bytes) != count) return std::nullopt;
  return bytes;
}

std::uint32_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) value = (value << 8) | *byte;
  return value;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; });
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The frames of an animated PNG: one frame control chunk ("fcTL") each, counted chunk by chunk
// from `position` to the end chunk (or the end of the file); at least the one image every PNG has.
std::optional<std::uint64_t> png_frames(const ByteReader& read, std::uint64_t position) {
  constexpr int kMaxChunks = 1 << 20;
  std::uint64_t frames = 0;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    const auto header = bytes_at<8>(read, position);
    if (!header) return std::max<std::uint64_t>(frames, 1);
    const std::span<const std::uint8_t> type = std::span(*header).subspan(4);
    if (starts_with(type, "IEND")) return std::max<std::uint64_t>(frames, 1);
    if (starts_with(type, "fcTL")) ++frames;
    position += 12 + std::uint64_t(big_endian(std::span(*header).first(4)));
  }
  return std::nullopt;
}

// The IHDR chunk always comes first, right after the signature.
std::optional<Dimensions> png_dimensions(const ByteReader& read, std::uint64_t start) {
  const auto header = bytes_at<24>(read, start);
  if (!header || !starts_with(*header, kPngSignature) || !starts_with(std::span(*header).subspan(12), "IHDR")) {
    return std::nullopt;
  }
  const auto frames = png_frames(read, start + 33);
  if (!frames) return std::nullopt;
  return Dimensions{big_endian(std::span(*header).subspan(16, 4)), big_endian(std::span(*header).subspan(20, 4)), *frames};
}

// The frame header (SOF0-SOF15, not DHT, JPG or DAC) follows segments of known lengths; at most
// kMaxSegments of them are stepped over before it.
std::optional<Dimensions> jpeg_dimensions(const ByteReader& read) {
  constexpr int kMaxSegments = 4096;
  std::uint64_t position = 2;
  for (int segment = 0; segment < kMaxSegments; ++segment) {
    const auto marker = bytes_at<4>(read, position);
    if (!marker || (*marker)[0] != 0xFF) return std::nullopt;
    const std::uint8_t kind = (*marker)[1];
    if (kind == 0xFF) {  // fill byte
      position += 1;
      continue;
    }
    if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC) {
      const auto frame = bytes_at<5>(read, position + 4);
      if (!frame) return std::nullopt;
      return Dimensions{big_endian(std::span(*frame).subspan(3, 2)), big_endian(std::span(*frame).subspan(1, 2))};
    }
    if (kind == 0xD9 || kind == 0xDA) return std::nullopt;  // the image ends or its data starts: no frame
    const bool standalone = kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7);
    position += standalone ? 2 : 2 + big_endian(std::span(*marker).subspan(2, 2));
  }
  return std::nullopt;
}

// Reads a file forwards a byte at a time through a window of 64 KiB.
class ForwardBytes {
 public:
  explicit ForwardBytes(const ByteReader& read) : read_(read) {}

  // The byte at `offset`, or nullopt past the end.
  std::optional<std::uint8_t> at(std::uint64_t offset) {
    if (offset < start_ || offset >= start_ + window_.size()) {
      window_.resize(kWindowBytes);
      window_.resize(read_(offset, window_));
      start_ = offset;
      if (window_.empty()) return std::nullopt;
    }
    return window_[offset - start_];
  }

 private:
  static constexpr std::size_t kWindowBytes = 64 * 1024;
  const ByteReader& read_;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;
};

// The position after the data sub-blocks starting at `position` (a size byte, that many bytes,
// ..., a zero), or nullopt when the file ends first.
std::optional<std::uint64_t> after_gif_sub_blocks(ForwardBytes& bytes, std::uint64_t position) {
  for (;;) {
    const auto size = bytes.at(position);
    if (!size) return std::nullopt;
    position += 1 + *size;
    if (*size == 0) return position;
  }
}

// The logical screen, grown to hold every frame: the engine grows it so for a frame that does not
// fit it, so each frame's place and size is read, block by block, up to the trailer. Every frame
// is counted.
std::optional<Dimensions> gif_dimensions(const ByteReader& read) {
  const auto header = bytes_at<13>(read, 0);
  if (!header) return std::nullopt;
  Dimensions screen{little_endian(std::span(*header).subspan(6, 2)), little_endian(std::span(*header).subspan(8, 2))};
  const auto colour_table = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 0x07) + 1) : 0u; };
  ForwardBytes bytes(read);
  std::uint64_t frames = 0;
  for (std::uint64_t position = 13 + colour_table((*header)[10]);;) {
    const auto block = bytes.at(position);
    if (!block || *block == 0x3B) return screen;  // the trailer, or a file cut short after its frames
    if (*block == 0x21) {
      const auto after = after_gif_sub_blocks(bytes, position + 2);
      if (!after) return screen;
      position = *after;
      continue;
    }
    if (*block != 0x2C) return std::nullopt;
    const auto frame = bytes_at<10>(read, position);
    if (!frame) return screen;
    frames += 1;
    screen.frames = frames;
    const auto field = [&frame](std::size_t at) { return little_endian(std::span(*frame).subspan(at, 2)); };
    screen.width = std::max<std::uint64_t>(screen.width, std::uint64_t(field(1)) + field(5));
    screen.height = std::max<std::uint64_t>(screen.height, std::uint64_t(field(3)) + field(7));
    const auto after = after_gif_sub_blocks(bytes, position + 10 + colour_table((*frame)[9]) + 1);
    if (!after) return screen;
    position = *after;
  }
}

// The frames of an animated WebP: one "ANMF" chunk each, counted chunk by chunk to the end of the
// file; at least one. nullopt for a file of more chunks than are looked at.
std::optional<std::uint64_t> webp_frames(const ByteReader& read) {
  constexpr int kMaxChunks = 1 << 20;
  std::uint64_t frames = 0;
  std::uint64_t position = 12;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    const auto header = bytes_at<8>(read, position);
    if (!header) return std::max<std::uint64_t>(frames, 1);
    if (starts_with(*header, "ANMF")) ++frames;
    const std::uint64_t size = little_endian(std::span(*header).subspan(4, 4));
    position += 8 + size + (size & 1);  // chunks are padded to an even size
  }
  return std::nullopt;
}

// The first chunk says: a lossy frame (VP8), a lossless one (VP8L), or the extended canvas (VP8X).
std::optional<Dimensions> webp_dimensions(const ByteReader& read) {
  const auto header = bytes_at<16>(read, 0);
  if (!header) return std::nullopt;
  const std::span<const std::uint8_t> chunk = std::span(*header).subspan(12);
  if (starts_with(chunk, "VP8L")) {
    const auto data = bytes_at<5>(read, 20);
    if (!data || (*data)[0] != 0x2F) return std::nullopt;
    const std::uint32_t bits = little_endian(std::span(*data).subspan(1, 4));
    return Dimensions{(bits & 0x3FFFu) + 1, ((bits >> 14) & 0x3FFFu) + 1};
  }
  const auto data = bytes_at<10>(read, 20);
  if (!data) return std::nullopt;
  const std::span<const std::uint8_t> fields(*data);
  if (starts_with(chunk, "VP8 ") && starts_with(fields.subspan(3), "\x9d\x01\x2a")) {
    return Dimensions{little_endian(fields.subspan(6, 2)) & 0x3FFFu, little_endian(fields.subspan(8, 2)) & 0x3FFFu};
  }
  if (starts_with(chunk, "VP8X")) {
    constexpr std::uint8_t kAnimated = 0x02;
    const auto frames = (fields[0] & kAnimated) != 0 ? webp_frames(read) : 1;
    if (!frames) return std::nullopt;
    return Dimensions{little_endian(fields.subspan(4, 3)) + 1u, little_endian(fields.subspan(7, 3)) + 1u, *frames};
  }
  return std::nullopt;
}

// The bitmap header at `start`: an old OS/2 one of 16-bit sides, or a later one of signed 32-bit
// sides (a negative height runs top down).
std::optional<Dimensions> dib_dimensions(const ByteReader& read, std::uint64_t start) {
  const auto header = bytes_at<12>(read, start);
  if (!header) return std::nullopt;
  if (little_endian(std::span(*header).first(4)) == 12) {
    return Dimensions{little_endian(std::span(*header).subspan(4, 2)), little_endian(std::span(*header).subspan(6, 2))};
  }
  const auto side = [](std::uint32_t bits) { return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(bits)))); };
  return Dimensions{side(little_endian(std::span(*header).subspan(4, 4))), side(little_endian(std::span(*header).subspan(8, 4)))};
}

// The largest image of an icon: each entry holds a PNG or a bitmap header of its own.
std::optional<Dimensions> icon_dimensions(const ByteReader& read) {
  constexpr std::uint32_t kMaxEntries = 256;
  const auto header = bytes_at<6>(read, 0);
  if (!header) return std::nullopt;
  const std::uint32_t entries = little_endian(std::span(*header).subspan(4, 2));
  if (entries == 0 || entries > kMaxEntries) return std::nullopt;
  Dimensions largest;
  for (std::uint32_t index = 0; index < entries; ++index) {
    const auto entry = bytes_at<16>(read, 6 + 16 * std::uint64_t(index));
    if (!entry) return std::nullopt;
    const std::uint32_t offset = little_endian(std::span(*entry).subspan(12, 4));
    const auto start = bytes_at<8>(read, offset);
    if (!start) return std::nullopt;
    const auto image = starts_with(*start, kPngSignature) ? png_dimensions(read, offset) : dib_dimensions(read, offset);
    if (!image) return std::nullopt;
    if (image->width * image->height > largest.width * largest.height) largest = *image;
  }
  return largest;
}

// An ISO media file's boxes between `start` and `end`, visited in order while `visit` (type,
// content start, content end) says to go on; false when a box header is broken.
struct BoxWalk {
  const ByteReader& read;
  int boxes_left = 4096;

  template <typename Visit>
  bool walk(std::uint64_t start, std::uint64_t end, Visit visit) {
    for (std::uint64_t position = start; position + 8 <= end;) {
      if (--boxes_left < 0) return false;
      const auto header = bytes_at<16>(read, position);
      const auto short_header = bytes_at<8>(read, position);
      if (!short_header) return false;
      std::uint64_t size = big_endian(std::span(*short_header).first(4));
      std::uint64_t content = position + 8;
      if (size == 1) {
        if (!header) return false;
        size = (std::uint64_t(big_endian(std::span(*header).subspan(8, 4))) << 32) | big_endian(std::span(*header).subspan(12, 4));
        content = position + 16;
      } else if (size == 0) {
        size = end - position;
      }
      if (size < content - position || size > end - position) return false;
      const std::string type(short_header->begin() + 4, short_header->end());
      if (!visit(type, content, position + size)) return true;
      position += size;
    }
    return true;
  }
};

// The largest spatial extent ("ispe") among the item properties of the "meta" box.
std::optional<Dimensions> avif_dimensions(const ByteReader& read, std::uint64_t size) {
  BoxWalk boxes{read};
  Dimensions largest;
  bool found = false;
  const auto properties = [&](const std::string& type, std::uint64_t content, std::uint64_t) {
    if (type != "ispe") return true;
    const auto extent = bytes_at<12>(read, content);
    if (!extent) return false;
    const Dimensions image{big_endian(std::span(*extent).subspan(4, 4)), big_endian(std::span(*extent).subspan(8, 4))};
    if (!found || image.width * image.height > largest.width * largest.height) largest = image;
    found = true;
    return true;
  };
  // Only the boxes on the way to the properties are entered: meta (a full box), iprp, ipco.
  const auto into = [&boxes](std::string_view wanted, std::uint64_t skip, auto inner) {
    return [&boxes, wanted, skip, inner](const std::string& type, std::uint64_t content, std::uint64_t end) {
      if (type == wanted && !boxes.walk(content + skip, end, inner)) return false;
      return true;
    };
  };
  if (!boxes.walk(0, size, into("meta", 4, into("iprp", 0, into("ipco", 0, properties)))) || !found) return std::nullopt;
  return largest;
}

std::optional<Dimensions> raster_dimensions(const ByteReader& read, std::uint64_t size) {
  const auto start = bytes_at<12>(read, 0);
  if (!start) return std::nullopt;
  if (starts_with(*start, kPngSignature)) return png_dimensions(read, 0);
  if (starts_with(*start, "\xff\xd8")) return jpeg_dimensions(read);
  if (starts_with(*start, "GIF87a") || starts_with(*start, "GIF89a")) return gif_dimensions(read);
  if (starts_with(*start, "RIFF") && starts_with(std::span(*start).subspan(8), "WEBP")) return webp_dimensions(read);
  if (starts_with(*start, "BM")) return dib_dimensions(read, 14);
  if (starts_with(*start, std::string_view("\0\0\1\0", 4))) return icon_dimensions(read);
  if (starts_with(std::span(*start).subspan(4), "ftyp")) return avif_dimensions(read, size);
  return std::nullopt;
}

}  // namespace

std::string_view refusal_code(ImageRefusal refusal) {
  switch (refusal) {
    case ImageRefusal::TooLarge:
      return "too-large";
    case ImageRefusal::TooManyPixels:
      return "too-many-pixels";
    case ImageRefusal::TooComplex:
      return "too-complex";
    case ImageRefusal::Unreadable:
      break;
  }
  return "unreadable";
}

std::optional<ImageRefusal> raster_image_refusal(const ByteReader& read, std::uint64_t size) {
  const auto dimensions = raster_dimensions(read, size);
  if (!dimensions) return ImageRefusal::Unreadable;
  const std::uint64_t canvas = dimensions->width * dimensions->height;
  if (canvas > kMaxImagePixels || canvas * dimensions->frames > kMaxImagePixels) return ImageRefusal::TooManyPixels;
  return std::nullopt;
}

}  // namespace brenlo
