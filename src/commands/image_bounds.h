// What a raster image a note shows may cost the engine that draws it, judged before the engine
// sees it. A raster image is decoded into width x height pixels whatever its file's size, and an
// animation into as many such canvases as it has frames, so its header's dimensions and its frames
// are read (PNG and animated PNG, JPEG, GIF, WebP and animated WebP, BMP, ICO, AVIF, told apart by
// their signatures, not by the file's name) and a picture whose frames hold more than
// kMaxImagePixels in all is refused, as is a file none of these headers describes. SVG images are
// judged in svg_bounds.h.
//
// Every read goes through a ByteReader at explicit offsets and stays bounded: a header check reads
// a few thousand small pieces at most, or walks the file's chunks or blocks once (an animation's
// frames, a GIF's blocks through a window of 64 KiB).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace brenlo {

// Above this many pixels, its frames' canvases added up, a raster image is refused (a 7000 x 7000
// photograph still passes, as does an animation of 200 frames of 500 x 500).
inline constexpr std::uint64_t kMaxImagePixels = 50'000'000;

// Why an image is not handed to the engine. The code names it to the page (refusal_code).
enum class ImageRefusal : std::uint8_t {
  TooLarge,       // the file is over the route's size cap
  TooManyPixels,  // a raster image's frames hold more than kMaxImagePixels
  TooComplex,     // an SVG would cost more to draw than its bounds allow (svg_bounds.h)
  Unreadable,     // no header this checker knows describes the file, or an SVG does not parse
};

// "too-large", "too-many-pixels", "too-complex" or "unreadable".
std::string_view refusal_code(ImageRefusal refusal);

// Reads into `into` from the byte at `offset`: how many bytes it read, fewer only at the end of
// the data or on a read error.
using ByteReader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// Why the raster image of `size` bytes that `read` reads may not be drawn, or nullopt.
std::optional<ImageRefusal> raster_image_refusal(const ByteReader& read, std::uint64_t size);

}  // namespace brenlo
