// What an image a note shows may cost the engine that draws it, judged before the engine sees it.
// A raster image is decoded into width x height pixels whatever its file's size, so its header's
// dimensions are read (PNG, JPEG, GIF with its frames, WebP, BMP, ICO, AVIF, told apart by their
// signatures, not by the file's name) and a picture over kMaxImagePixels is refused, as is a file
// none of these headers describes. An SVG is drawn element by element, and a `<use>` (or any `url(#id)`) draws
// its target again, so a small file can nest references into billions of elements: the SVG is
// read with a bounded parser of its own and refused when the elements it would draw, references
// expanded, exceed kMaxSvgDrawnElements, or when its document type could add markup the count
// does not see (entities holding markup, attribute defaults).
//
// Every read goes through a ByteReader at explicit offsets and stays bounded: a header check reads
// a few thousand small pieces at most (a GIF's blocks, the file once in pieces of 64 KiB), the SVG
// check reads the file once in pieces of 64 KiB.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace brenlo {

// Above this many pixels a raster image is refused (a 7000 x 7000 photograph still passes).
inline constexpr std::uint64_t kMaxImagePixels = 50'000'000;
// An SVG that would draw more elements than this, its references expanded, is refused.
inline constexpr std::uint64_t kMaxSvgDrawnElements = 300'000;

// Why an image is not handed to the engine. The code names it to the page (refusal_code).
enum class ImageRefusal : std::uint8_t {
  TooLarge,       // the file is over the route's size cap
  TooManyPixels,  // a raster image's header declares more than kMaxImagePixels
  TooComplex,     // an SVG would draw more than kMaxSvgDrawnElements, or may hide markup
  Unreadable,     // no header this checker knows describes the file
};

// "too-large", "too-many-pixels", "too-complex" or "unreadable".
std::string_view refusal_code(ImageRefusal refusal);

// Reads into `into` from the byte at `offset`: how many bytes it read, fewer only at the end of
// the data or on a read error.
using ByteReader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// Why the raster image of `size` bytes that `read` reads may not be drawn, or nullopt.
std::optional<ImageRefusal> raster_image_refusal(const ByteReader& read, std::uint64_t size);

// Why the SVG image of `size` bytes that `read` reads may not be drawn, or nullopt.
std::optional<ImageRefusal> svg_image_refusal(const ByteReader& read, std::uint64_t size);

}  // namespace brenlo
