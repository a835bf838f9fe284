// The image route as a window's page meets it: which windows may ask, which images are handed to
// the engine and which are refused with a reason, what its errors say, and that many large images
// asked for at once are served without the program holding them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commands/note_image_route.h"
#include "config/app_config.h"
#include "path_guard/path_guard.h"
#include "platform/file_system.h"
#include "shell/data_routes.h"
#include "shell/scheme_stream.h"
#include "support/active_repository.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// Builds images byte by byte with little more than the headers that declare their extent, hands
// them to the image route and compares the status, refusal code or bytes that come back. Files go
// through the fixture: verdict() writes one into a temporary repository and ask() waits for the
// answer. Pictures in data: addresses go through ask_inline() and need no repository. Further
// tests cover the windows admitted, the wording of errors and, last, the memory used while many
// large images are read at once.
std::string big_endian32(std::uint32_t value) {
  // The braces make a string of exactly four characters, zero bytes included: 13 becomes 00 00 00
  // 0d.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Keeps the low `bytes` bytes and drops the rest: 20000 is 0x4e20, so two bytes give 20 4e.
// `bytes` may be 4 at most, since a 32-bit value cannot be shifted by 32.
std::string little_endian(std::uint32_t value, int bytes) {
  std::string text;
  for (int index = 0; index < bytes; ++index) text += static_cast<char>(value >> (8 * index));
  return text;
}

// The signature and one header chunk, 33 bytes in all: 8 + 4 + 4 + 13 + 4. There is no pixel data
// and the checksum is left zero, so an answer of "served" rests on the header alone. icon() relies
// on the length of 33.
std::string png(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n") + big_endian32(13) + "IHDR" + big_endian32(width) + big_endian32(height) +
         std::string("\x08\x06\0\0\0", 5) + big_endian32(0);
}

// An APP0 segment before the frame header, which the check steps over.
std::string jpeg(std::uint32_t width, std::uint32_t height) {
  // The explicit length keeps the zero bytes inside the literal. The segment's own length field,
  // 0x10, counts itself but not the two marker bytes: 18 - 2 = 16.
  const std::string app0 = std::string("\xff\xe0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
  // The frame header stores height before width, each in 16 bits, which is why the upper two bytes
  // are cut off. Its length field is 0x11: 19 bytes less the marker.
  const std::string sof0 = std::string("\xff\xc0\x00\x11\x08", 5) + big_endian32(height).substr(2) +
                           big_endian32(width).substr(2) + std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
  return "\xff\xd8" + app0 + sof0 + "\xff\xd9";
}

// Has a screen size but no frame at all, so the extent can only come from the screen; gif_frame()
// covers the opposite case.
std::string gif(std::uint32_t width, std::uint32_t height) {
  return "GIF89a" + little_endian(width, 2) + little_endian(height, 2) + std::string("\0\0\0;", 4);
}

// A screen of 1 x 1 with a global colour table, an extension, then a frame of its own size.
std::string gif_frame(std::uint32_t width, std::uint32_t height) {
  // The flag byte 0x80 announces a global colour table of two entries, the six zero bytes that
  // follow. A reader has to step over them to reach the frame.
  const std::string screen = "GIF89a" + little_endian(1, 2) + little_endian(1, 2) + std::string("\x80\0\0", 3) + std::string(6, '\0');
  const std::string control = std::string("\x21\xf9\x04\0\0\0\0\0", 8);
  // Four zero bytes for the position, then the frame's own extent. The rest is a minimal data
  // block, so the declared extent has no bearing on the length of the file.
  const std::string frame = "\x2c" + little_endian(0, 4) + little_endian(width, 2) + little_endian(height, 2) +
                            std::string("\0\x02\x02\x44\x01\0", 6);
  return screen + control + frame + ";";
}

// The size after RIFF counts from "WEBP" onwards and leaves out the eight bytes before it; the
// chunk's size counts its data only. `chunk` must be four characters long.
std::string webp(const std::string& chunk, const std::string& data) {
  const std::string body = "WEBP" + chunk + little_endian(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + little_endian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// This header holds each side in 14 bits, at most 16383, so the tests use 16000 here instead of
// 20000.
std::string webp_lossy(std::uint32_t width, std::uint32_t height) {
  return webp("VP8 ", std::string("\x50\x02\x00\x9d\x01\x2a", 6) + little_endian(width, 2) + little_endian(height, 2));
}

// Both sides are stored less one and packed into one number, 14 bits each: 640 x 480 gives 639 |
// (479 << 14) = 7848575. A width above 16384 would spill into the height.
std::string webp_lossless(std::uint32_t width, std::uint32_t height) {
  return webp("VP8L", "\x2f" + little_endian((width - 1) | ((height - 1) << 14), 4));
}

// The canvas sides are stored less one in 24 bits each, so 20000 is written as 19999. No image
// chunk follows: the canvas alone declares the extent.
std::string webp_extended(std::uint32_t width, std::uint32_t height) {
  return webp("VP8X", std::string(4, '\0') + little_endian(width - 1, 3) + little_endian(height - 1, 3));
}

// A file header of 14 bytes, then an information header of 40: its size field, two sides and 28
// zero bytes.
std::string bmp(std::uint32_t width, std::uint32_t height) {
  return "BM" + std::string(12, '\0') + little_endian(40, 4) + little_endian(width, 4) + little_endian(height, 4) +
         std::string(28, '\0');
}

// The size counts its own four bytes and the type as well as the content: the 12 bytes of an ispe
// box give 20.
std::string box(const std::string& type, const std::string& content) {
  return big_endian32(static_cast<std::uint32_t>(8 + content.size())) + type + content;
}

// The extent sits in meta / iprp / ipco, after a handler box the check steps over.
std::string avif(std::uint32_t width, std::uint32_t height) {
  // ispe and meta start with four bytes of version and flags, which iprp and ipco do not have. A
  // reader that treats both kinds alike loses its place in the nesting.
  const std::string ispe = box("ispe", std::string(4, '\0') + big_endian32(width) + big_endian32(height));
  const std::string meta = box("meta", std::string(4, '\0') + box("hdlr", std::string(25, 'h')) + box("iprp", box("ipco", ispe)));
  return box("ftyp", std::string("avif\0\0\0\0avifmif1", 16)) + meta;
}

// One entry, a PNG of its own.
std::string icon(std::uint32_t width, std::uint32_t height) {
  // The entry gives the PNG's length, 33, and its offset, 22, which is the 6-byte header plus the
  // 16-byte entry. The entry's own side bytes are zero, so the real extent has to be read from the
  // PNG inside.
  return std::string("\0\0\1\0\1\0", 6) + std::string(8, '\0') + little_endian(33, 4) + little_endian(22, 4) + png(width, height);
}

// `width` uses of the level below at each of `depth` levels: width^depth rectangles.
std::string nested_use_svg(int width, int depth) {
  // The inner uses are written with xlink:href and the outermost with plain href, so the cost is
  // found only if both spellings are followed. 10 wide and 7 deep is 10 million rectangles from
  // some 70 elements.
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)"
                    R"(<rect id="l0" width="1" height="1"/>)";
  for (int level = 1; level <= depth; ++level) {
    svg += "<g id=\"l" + std::to_string(level) + "\">";
    for (int use = 0; use < width; ++use) svg += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    svg += "</g>";
  }
  return svg + "</defs><use href=\"#l" + std::to_string(depth) + "\"/></svg>";
}

// Makes a temporary repository the active one for each test, so the relative names passed to ask()
// are looked up there.
class NoteImageRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    testing::use_single_repository(repo_.path(), RepositoryKind::Local);
  }

  // Turns the callback into a return value by blocking until it is called. The callback refers to
  // a local promise, so it must be called exactly once: never would hang the test, and a second
  // set_value would throw.
  static NoteImageAnswer ask(const std::string& relative) {
    std::promise<NoteImageAnswer> answered;
    answer_note_image(relative, [&answered](NoteImageAnswer answer) { answered.set_value(std::move(answer)); });
    return answered.get_future().get();
  }

  // Writes `bytes` as `name` and asks the route for it: "served", or the refusal's code.
  std::string verdict(const std::string& name, const std::string& bytes) {
    // A name used before is overwritten, which lets a whole table of cases share one file name.
    repo_.write(name, bytes);
    const NoteImageAnswer answer = ask(name);
    if (answer.status == 200) return "served";
    // A status other than served or refused, such as 404, is reported here with its text, so it
    // cannot pass as a refusal.
    EXPECT_EQ(answer.status, kImageRefusedStatus) << name << ": " << answer.text;
    return answer.text;
  }

  // Declared before the repository, so the isolated home is set up first and torn down last.
  testing::IsolatedHome home_;
  testing::TempDir repo_;
};

TEST_F(NoteImageRoute, RefusesARasterImageWhoseHeaderDeclaresTooManyPixels) {
  struct Format {
    const char* name;
    std::string (*make)(std::uint32_t, std::uint32_t);
    std::uint32_t huge;  // the largest side the format can declare may be below 20000
  };
  // A square of 7000 is 49 million pixels and must pass, one of 16000 is 256 million and must not.
  // The two cases with 16000 are the formats that keep a side in 14 bits.
  const Format formats[] = {
      {"image.png", png, 20000},           {"image.jpg", jpeg, 20000},          {"image.gif", gif, 20000},
      {"frame.gif", gif_frame, 20000},
      {"lossy.webp", webp_lossy, 16000},   {"lossless.webp", webp_lossless, 16000},
      {"extended.webp", webp_extended, 20000}, {"image.bmp", bmp, 20000},       {"image.avif", avif, 20000},
      {"image.ico", icon, 20000},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    EXPECT_EQ(verdict(format.name, format.make(format.huge, format.huge)), "too-many-pixels");
    EXPECT_EQ(verdict(format.name, format.make(7000, 7000)), "served");
    EXPECT_EQ(verdict(format.name, format.make(640, 480)), "served");
  }
}

TEST_F(NoteImageRoute, JudgesARasterImageByWhatItHoldsNotByItsName) {
  // The refusal names the pixels, which shows that the PNG header was read in spite of the .jpg
  // name.
  EXPECT_EQ(verdict("png-named.jpg", png(20000, 20000)), "too-many-pixels");
  EXPECT_EQ(verdict("text.png", "not an image at all"), "unreadable");
  // Twenty bytes end right after the width (8 + 4 + 4 + 4), so the height is missing.
  EXPECT_EQ(verdict("cut.png", png(640, 480).substr(0, 20)), "unreadable");
  // Only the start and end markers, with no frame header between them to give an extent.
  EXPECT_EQ(verdict("no-frame.jpg", "\xff\xd8\xff\xd9"), "unreadable");
}

// A GIF of `frames` frames of `width` x `height`, each frame a full image of one pixel's data.
std::string animated_gif(std::uint32_t width, std::uint32_t height, int frames) {
  std::string gif = "GIF89a" + little_endian(width, 2) + little_endian(height, 2) + std::string("\x80\0\0", 3) + std::string(6, '\0');
  for (int frame = 0; frame < frames; ++frame) {
    // A frame costs 23 bytes, 8 for this control block and 15 for the image. Forty frames of 7000
    // x 7000 are therefore a file of 940 bytes that declares 1,960 million pixels.
    gif += std::string("\x21\xf9\x04\0\0\0\0\0", 8);
    gif += "\x2c" + little_endian(0, 4) + little_endian(width, 2) + little_endian(height, 2) + std::string("\0\x02\x02\x44\x01\0", 6);
  }
  return gif + ";";
}

// The length counts the data only, and the checksum is zero as in png().
std::string png_chunk(const std::string& type, const std::string& data) {
  return big_endian32(static_cast<std::uint32_t>(data.size())) + type + data + big_endian32(0);
}

// An animated PNG: the header, the animation control, then a frame control before each frame.
std::string animated_png(std::uint32_t width, std::uint32_t height, int frames) {
  // The frame count comes first, then the number of plays, where 0 means without end.
  std::string apng = png(width, height) + png_chunk("acTL", big_endian32(frames) + big_endian32(0));
  for (int frame = 0; frame < frames; ++frame) {
    apng += png_chunk("fcTL", big_endian32(frame) + big_endian32(width) + big_endian32(height) + std::string(14, '\0'));
    // The first frame's data sits in the ordinary IDAT chunk, so the file is also a still image;
    // later frames use fdAT.
    apng += png_chunk(frame == 0 ? "IDAT" : "fdAT", std::string(8, 'x'));
  }
  return apng + png_chunk("IEND", "");
}

// An animated WebP: the extended header with its animation flag, then one ANMF chunk a frame.
std::string animated_webp(std::uint32_t width, std::uint32_t height, int frames) {
  std::string chunks = "VP8X" + little_endian(10, 4) + std::string("\x02\0\0\0", 4) + little_endian(width - 1, 3) + little_endian(height - 1, 3);
  chunks += "ANIM" + little_endian(6, 4) + std::string(6, '\0');
  // The size 17 is odd, so a padding byte follows that the size does not count; without it the
  // next chunk would be read one byte off. The frame's sides are stored less one, so zeros mean 1
  // x 1. The file of 40 such frames is still expected to be refused, so frames are charged at the
  // size of the canvas.
  for (int frame = 0; frame < frames; ++frame) chunks += "ANMF" + little_endian(17, 4) + std::string(17, '\0') + '\0';
  const std::string body = "WEBP" + chunks;
  return "RIFF" + little_endian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST_F(NoteImageRoute, CountsEveryFrameOfAnAnimation) {
  // The cases close in on the limit for the sum over all frames: 200 frames of 500 x 500 make 50
  // million pixels and pass, two of 6000 x 5000 make 60 million and do not.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"forty frames of 49 megapixels.gif", animated_gif(7000, 7000, 40), "too-many-pixels"},
      {"two frames of 30 megapixels.gif", animated_gif(6000, 5000, 2), "too-many-pixels"},
      {"one frame of 49 megapixels.gif", animated_gif(7000, 7000, 1), "served"},
      {"two hundred frames of 500 x 500.gif", animated_gif(500, 500, 200), "served"},
      {"forty frames of 49 megapixels.png", animated_png(7000, 7000, 40), "too-many-pixels"},
      {"two hundred frames of 500 x 500.png", animated_png(500, 500, 200), "served"},
      {"forty frames of 49 megapixels.webp", animated_webp(7000, 7000, 40), "too-many-pixels"},
      {"two hundred frames of 500 x 500.webp", animated_webp(500, 500, 200), "served"},
  };
  for (const auto& [name, bytes, expected] : cases) EXPECT_EQ(verdict(name, bytes), expected) << name;
}

// Another program rewrites the file's header between the check and the reading: what is read is
// what was checked.
TEST_F(NoteImageRoute, ServesTheBytesItChecked) {
  const std::string small = png(100, 100);
  repo_.write("flip.png", small);
  NoteImageAnswer answer = ask("flip.png");
  ASSERT_EQ(answer.status, 200) << answer.text;
  // Both PNGs are 33 bytes long, so the size cannot tell them apart; only the content can.
  repo_.write("flip.png", png(20000, 20000));
  std::string served(answer.image->size, '\0');
  // A read may return less than was asked for, so just the part that was filled is compared.
  const auto got = read_some_at(answer.image->file.get(), std::span(reinterpret_cast<std::uint8_t*>(served.data()), served.size()), 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(served.substr(0, *got), small);
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Takes three bytes at a time and pads the last group. For "hello" the second group has two
  // bytes left, which give three digits and one '=': aGVsbG8=.
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t bits = 0;
    // The cast to an unsigned byte keeps bytes of 0x80 and above, such as the first of a PNG, from
    // being sign-extended over the bits already gathered.
    for (std::size_t index = 0; index < 3; ++index) bits = (bits << 8) | (index < left ? static_cast<std::uint8_t>(bytes[at + index]) : 0);
    for (std::size_t index = 0; index < 4; ++index) text += index <= left ? kDigits[(bits >> (18 - 6 * index)) & 63] : '=';
  }
  return text;
}

// Blocks like NoteImageRoute::ask(), under the same rule that the callback comes exactly once,
// also for an address that gets a 404.
NoteImageAnswer ask_inline(const std::string& address) {
  std::promise<NoteImageAnswer> answered;
  answer_inline_image(address, [&answered](NoteImageAnswer answer) { answered.set_value(std::move(answer)); });
  return answered.get_future().get();
}

// A picture written into the note as a data: address: the status, the refusal or the type, and
// the bytes served.
TEST(InlineImageRoute, DecodesChecksAndServesADataAddress) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="1" height="1"/></svg>)";
  struct Case {
    const char* name;
    std::string address;
    int status;
    // The refusal's code when a refusal is expected, the content type when 200 is; not compared
    // for a 404.
    std::string text_or_type;
    std::string bytes;
  };
  // A type that is not an image, or an address that cannot be decoded, gets a 404, while a decoded
  // picture that costs too much is refused with a code. The PNG declared as a JPEG is judged by
  // its bytes, as files are. Blanks inside the base64 text are dropped, and so is the charset
  // parameter from the type served.
  const Case cases[] = {
      {"a small PNG", "data:image/png;base64," + base64(png(640, 480)), 200, "image/png", png(640, 480)},
      {"type and scheme in capitals, spaces in the payload", "DATA:Image/PNG;BASE64," + base64(png(8, 8)).insert(8, " \n"), 200, "image/png", png(8, 8)},
      {"an escaped SVG", "data:image/svg+xml;charset=utf-8,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22%3E%3Crect%20width=%221%22%20height=%221%22/%3E%3C/svg%3E",
       200, "image/svg+xml", svg},
      {"a PNG of 20000 x 20000", "data:image/png;base64," + base64(png(20000, 20000)), kImageRefusedStatus, "too-many-pixels", ""},
      {"an animated GIF of 40 frames of 49 megapixels", "data:image/gif;base64," + base64(animated_gif(7000, 7000, 40)), kImageRefusedStatus,
       "too-many-pixels", ""},
      {"an SVG of nested uses", "data:image/svg+xml;base64," + base64(nested_use_svg(10, 7)), kImageRefusedStatus, "too-complex", ""},
      {"a PNG declared as a JPEG", "data:image/jpeg;base64," + base64(png(20000, 20000)), kImageRefusedStatus, "too-many-pixels", ""},
      {"text", "data:text/plain;base64," + base64("hello"), 404, "", ""},
      {"broken base64", "data:image/png;base64,iVBOR*w0", 404, "", ""},
      {"no comma", "data:image/png;base64", 404, "", ""},
      {"not a data address", "img/x.png", 404, "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    NoteImageAnswer answer = ask_inline(test.address);
    EXPECT_EQ(answer.status, test.status) << answer.text;
    if (test.status == kImageRefusedStatus) {
      EXPECT_EQ(answer.text, test.text_or_type);
    }
    // Bytes are compared only where 200 is expected; otherwise there may be no image to read from.
    if (test.status != 200 || !answer.image) continue;
    EXPECT_EQ(answer.image->content_type, test.text_or_type);
    std::string served(answer.image->size, '\0');
    ASSERT_TRUE(read_some_at(answer.image->file.get(), std::span(reinterpret_cast<std::uint8_t*>(served.data()), served.size()), 0));
    EXPECT_EQ(served, test.bytes);
  }
}

// The text as UTF-16, little end first, behind its byte order mark.
std::string utf16(const std::string& ascii) {
  // Puts a zero byte after each character, which is correct for ASCII text only.
  std::string text = "\xff\xfe";
  for (const char c : ascii) text += std::string{c, '\0'};
  return text;
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int index = 0; index < times; ++index) text += piece;
  return text;
}

// Leaves the svg element open: whoever uses it adds the content and the closing tag. It declares
// the xlink prefix so that both spellings of href can be used.
const std::string kSvgHead = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)";

// Markers whose shapes carry markers in turn, `depth` deep, each on a path of `vertices` vertices.
std::string nested_markers(int depth, int vertices) {
  // marker-mid draws on the vertices between the first and the last, 58 of 60. With markers 4 deep
  // there are five such paths in the chain, so the circles come to 58^5, about 656 million.
  std::string path_data = "M0 0";
  for (int vertex = 1; vertex < vertices; ++vertex) path_data += " L" + std::to_string(vertex) + " " + std::to_string(vertex % 7);
  std::string svg = kSvgHead + R"(<marker id="m0"><circle r="1"/></marker>)";
  for (int level = 1; level <= depth; ++level) {
    svg += "<marker id=\"m" + std::to_string(level) + "\"><path d=\"" + path_data + "\" marker-mid=\"url(#m" + std::to_string(level - 1) + ")\"/></marker>";
  }
  return svg + "<path d=\"" + path_data + "\" marker-mid=\"url(#m" + std::to_string(depth) + ")\"/></svg>";
}

TEST_F(NoteImageRoute, RefusesAnSvgThatWouldCostTooMuchToDraw) {
  const std::string entity_text(60'000, 'x');
  // The files are small and the cost lies in what they expand to: 2 wide and 20 deep is about a
  // million rectangles, and the 60,000-character entity used 25,000 times is 1.5 billion
  // characters. Several cases hide a known cost behind another spelling, such as UTF-16, a quote
  // in a comment, character references or an entity, and must get the same verdict. Others are
  // refused for a construct, such as an external entity or an attribute default.
  const std::pair<const char*, std::string> refused[] = {
      {"nested uses, 10 wide and 7 deep", nested_use_svg(10, 7)},
      {"nested uses, 2 wide and 20 deep", nested_use_svg(2, 20)},
      {"nested uses in UTF-16", utf16(nested_use_svg(10, 7))},
      {"nested uses behind a comment with a quote in the document type", "<!DOCTYPE svg [ <!-- ' --> ]>" + nested_use_svg(10, 7)},
      {"a use of its own ancestor", kSvgHead + R"(<g id="a"><rect/><use href="#a"/></g></svg>)"},
      {"references written as character references",
       [] {
         std::string svg = nested_use_svg(10, 7);
         // &#35; is the '#' character. The replaced text no longer matches the search, so each
         // round finds the next reference and the loop ends.
         for (std::size_t at; (at = svg.find("href=\"#")) != std::string::npos;) svg.replace(at, 7, "href=\"&#35;");
         return svg;
       }()},
      {"patterns filled with patterns",
       [] {
         std::string svg = kSvgHead + R"(<pattern id="p0"><rect/></pattern>)";
         for (int level = 1; level <= 7; ++level) {
           svg += "<pattern id=\"p" + std::to_string(level) + "\">";
           // Ten rectangles a level over seven levels is again 10 million. The reference is a
           // quoted url() inside a style here and a bare one in the fill attribute below, so both
           // forms must be followed.
           for (int rect = 0; rect < 10; ++rect) svg += "<rect style=\"fill: url('#p" + std::to_string(level - 1) + "')\"/>";
           svg += "</pattern>";
         }
         return svg + R"svg(<rect fill="url(#p7)"/></svg>)svg";
       }()},
      {"nested uses held in an entity",
       R"(<!DOCTYPE svg [<!ENTITY e ")" + repeated("<use href='#l6'/>", 10) + R"(">]>)" + nested_use_svg(10, 6).insert(nested_use_svg(10, 6).size() - 6, "&e;")},
      {"a 60,000-character entity used 25,000 times",
       "<!DOCTYPE svg [<!ENTITY big \"" + entity_text + "\">]>" + kSvgHead + "<text>" + repeated("&big;", 25'000) + "</text></svg>"},
      {"an entity of entities",
       R"(<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
       R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>)" +
           kSvgHead + "<text>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</text></svg>"},
      {"an external entity", R"(<!DOCTYPE svg [<!ENTITY e SYSTEM "/dev/zero">]>)" + kSvgHead + "<text>&e;</text></svg>"},
      {"an attribute default", R"(<!DOCTYPE svg [<!ATTLIST use href CDATA "#a">]>)" + kSvgHead + "</svg>"},
      {"a foreign object holding a data: picture",
       kSvgHead + R"(<foreignObject width="10" height="10"><img xmlns="http://www.w3.org/1999/xhtml" src="data:image/png;base64,)" +
           base64(png(20000, 20000)) + R"("/></foreignObject></svg>)"},
      {"a style sheet's data: picture of 20000 x 20000",
       kSvgHead + R"svg(<style>rect { fill: url("data:image/png;base64,)svg" + base64(png(20000, 20000)) + R"svg(") }</style><rect/></svg>)svg"},
      {"an image of a data: picture of 20000 x 20000",
       kSvgHead + R"(<image width="10" height="10" href="data:image/png;base64,)" + base64(png(20000, 20000)) + R"("/></svg>)"},
      {"markers nested 4 deep on paths of 60 vertices", nested_markers(4, 60)},
      {"a filter applied from a style sheet to 20,000 shapes",
       kSvgHead + R"(<style>rect { filter: url(#blur) }</style><filter id="blur"><feGaussianBlur stdDeviation="40"/></filter>)" +
           repeated(R"(<rect width="500" height="500"/>)", 20'000) + "</svg>"},
      {"a filter on 20,000 shapes", kSvgHead + R"(<filter id="f"><feGaussianBlur stdDeviation="9"/></filter>)" +
                                        repeated(R"svg(<rect width="9" height="9" filter="url(#f)"/>)svg", 20'000) + "</svg>"},
      {"30 million glyphs, a text of 3,000 used 10,000 times",
       kSvgHead + "<defs><text id=\"t\">" + std::string(3'000, 'W') + "</text></defs>" + repeated("<use href=\"#t\"/>", 10'000) + "</svg>"},
  };
  for (const auto& [name, svg] : refused) EXPECT_EQ(verdict("costly.svg", svg), "too-complex") << name;
}

TEST_F(NoteImageRoute, RefusesAnSvgThatDoesNotParse) {
  // The code must be "unreadable", not "too-complex". In the last case the costly uses follow a
  // comment that is never closed, so they are text of that comment and are not counted.
  const std::pair<const char*, std::string> broken[] = {
      {"an element left open", kSvgHead + "<g><rect/></svg>"},
      {"an undeclared entity", kSvgHead + "<text>&nothing;</text></svg>"},
      {"not XML at all", "just some text"},
      {"a comment left open", "<!-- " + nested_use_svg(10, 7)},
  };
  for (const auto& [name, svg] : broken) EXPECT_EQ(verdict("broken.svg", svg), "unreadable") << name;
}

TEST_F(NoteImageRoute, ServesAnOrdinarySvg) {
  const std::string arrows = [] {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 600" font-family="sans-serif">)"
                      R"(<defs><marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="6" markerHeight="6" orient="auto">)"
                      R"(<path d="M 0 0 L 10 5 L 0 10 z"/></marker>)"
                      R"(<filter id="shadow"><feDropShadow dx="1" dy="1" stdDeviation="1"/></filter></defs>)"
                      R"(<style>.box { fill: #eef; stroke: #335; } .label { font-size: 12px; }</style>)";
    // Forty boxes, each with a shadow, a label and an arrow: filters and markers are not refused
    // as such, only in numbers like the 20,000 shapes above. A path has one marker-end and so
    // draws one arrow.
    for (int box = 0; box < 40; ++box) {
      const std::string x = std::to_string(20 * box);
      svg += "<g><rect class=\"box\" x=\"" + x + "\" y=\"10\" width=\"18\" height=\"18\" filter=\"url(#shadow)\"/>";
      svg += "<text class=\"label\" x=\"" + x + "\" y=\"40\">Step " + std::to_string(box) + ": read the configuration</text>";
      svg += "<path d=\"M" + x + " 30 L" + x + " 80 L" + std::to_string(20 * box + 10) + " 90\" marker-end=\"url(#arrow)\" fill=\"none\"/></g>";
    }
    return svg + "</svg>";
  }();
  // Near relatives of the refused files: entities that hold plain text, HTML in a foreign object
  // without a picture, an embedded picture of 64 x 64 and nested uses that come to 10,000
  // rectangles. A check made stricter must still let these pass.
  const std::pair<const char*, std::string> served[] = {
      {"a drawing with a symbol used a few times, a gradient and a comment",
       R"(<?xml version="1.0"?><!-- made by hand --><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
       R"(<defs><linearGradient id="g"><stop offset="0"/></linearGradient><symbol id="s"><circle r="1"/></symbol></defs>)"
       R"(<use href="#s" x="1"/><use href="#s" x="3"/><use href="#s" x="5"/>)"
       R"svg(<rect width="10" height="10" style="fill:url(#g)"/><text>a &lt; b &amp; c</text></svg>)svg"},
      {"an editor's text entities", R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x" [<!ENTITY ns_svg "http://www.w3.org/2000/svg">]>)"
                                    R"(<svg xmlns="&ns_svg;"><path d="M0 0L1 1"/></svg>)"},
      {"an icon in UTF-16", utf16(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
                                  R"(<path fill-rule="evenodd" d="M8 0C3.58 0 0 3.58 0 8c0 4.42 3.58 8 8 8s8-3.58 8-8-3.58-8-8-8z"/></svg>)")},
      {"a diagram of boxes, labels, arrows and shadows", arrows},
      {"a diagram's boxes of HTML with a text to fall back on",
       kSvgHead + R"(<switch><foreignObject width="90" height="30"><div xmlns="http://www.w3.org/1999/xhtml" style="display: flex">)"
                  R"(<div><b>Driver</b><br/>crate</div></div></foreignObject><text x="45" y="15">Driver crate</text></switch></svg>)"},
      {"a small picture embedded as data", kSvgHead + R"(<image width="10" height="10" xlink:href="data:image/png;base64,)" +
                                               base64(png(64, 64)) + R"("/></svg>)"},
      {"nested uses, 10 wide and 4 deep", nested_use_svg(10, 4)},
  };
  for (const auto& [name, svg] : served) EXPECT_EQ(verdict("drawing.svg", svg), "served") << name;
}

// The windows the main and viewer capabilities name, exactly: no other label that merely starts
// like one of them.
TEST(NoteImageWindows, AreTheMainWindowAndTheViewerWindowsOnly) {
  // A route of the test's own with the same list of windows. Its handler answers 200 to whoever
  // gets there, so any other status comes from the check of the label.
  shell::add_data_route({"/test-note-images/",
                         shell::labels_matching(std::vector<std::string>(kNoteImageWindows.begin(), kNoteImageWindows.end())),
                         [](shell::DataRequest, shell::DataAnswer answer) { answer({200, "image/png", "image", {}}); }});
  // "mdview-" is admitted because the part after the hyphen may be empty, while "mdview" without
  // the hyphen is not. Case, blanks and text before the name count too.
  const std::pair<const char*, bool> labels[] = {
      {"main", true},       {"mdview-1z141z3", true}, {"mdview-notelinks", true}, {"mdview-", true},
      {"main-2", false},    {"mainx", false},         {"Main", false},            {"", false},
      {"main ", false},     {"mdview", false},        {"xmdview-1", false},       {"pdfannot-1", false},
      {"splash", false},
  };
  for (const auto& [label, admitted] : labels) {
    int status = 0;
    // A refused window still gets true, since the path belongs to the route; the refusal shows in
    // the status alone. The status is read right after the call, so the reply has to come before
    // it returns.
    EXPECT_TRUE(shell::serve_data_route("/test-note-images/a.png", label, "", [&status](shell::DataReply reply) { status = reply.status; }));
    EXPECT_EQ(status, admitted ? 200 : 403) << '"' << label << '"';
  }
}

TEST_F(NoteImageRoute, ErrorsNameTheImageByItsRepositoryPathOnly) {
  testing::TempDir outside;
  outside.write("outside.png", png(10, 10));
  // The link lies inside the repository but leads out of it, so the message could give away the
  // path of its target.
  fs::create_symlink(outside.path() / "outside.png", repo_.path() / "link-out.png");
  fs::create_directory(repo_.path() / "folder.png");
  const std::string over_cap(kMaxNoteImageBytes + 1, '\0');
  // The header declares only 10 x 10, so the refusal can come from the size of the file alone, one
  // byte over the cap even without the header.
  repo_.write("huge.png", png(10, 10) + over_cap);
  const auto text_of = [](const std::string& relative) {
    const NoteImageAnswer answer = ask(relative);
    EXPECT_NE(answer.status, 200) << relative;
    return answer.text;
  };
  const std::string texts[] = {text_of("missing.png"), text_of("folder.png"), text_of("link-out.png"),
                               text_of("../outside.png"), text_of("notes/plan.md")};
  // Neither directory may show up in a message, whichever way the request failed.
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find(repo_.path().string()), std::string::npos) << text;
    EXPECT_EQ(text.find(outside.path().string()), std::string::npos) << text;
  }
  EXPECT_EQ(texts[1], "内部错误：读取图片失败（folder.png）：不是文件");
  EXPECT_EQ(ask("huge.png").text, "too-large");

  fs::create_directory(repo_.path() / "gone");
  // The repository is made active while its folder exists and the folder is removed afterwards, so
  // the root itself fails to open. It lies under repo_, so a search for repo_'s path also finds
  // the path of the lost root.
  testing::use_single_repository(repo_.path() / "gone", RepositoryKind::Local);
  fs::remove(repo_.path() / "gone");
  const std::string without_root = text_of("missing.png");
  EXPECT_EQ(without_root.find(repo_.path().string()), std::string::npos) << without_root;
}

// Sixty requests of a 31 MiB image, answered and then read through to the end all at once, as a
// page with sixty <img> tags of it has them read: holding them whole would take 1.8 GiB.
TEST_F(NoteImageRoute, ServesManyLargeImagesAtOnceWithoutHoldingThem) {
  constexpr std::size_t kRequests = 60;
  constexpr std::size_t kImageBytes = std::size_t(31) << 20;
  {
    // The inner scope frees this string before memory is measured; otherwise its 31 MiB would be
    // part of the baseline and hide as much growth.
    std::string image = png(1000, 1000);
    image.resize(kImageBytes, '\x5a');
    repo_.write("large.png", image);
  }
  // The peak is reset after the file is written and before the baseline is taken, so what follows
  // measures the requests alone.
  ASSERT_TRUE(testing::reset_peak_resident());
  const std::uint64_t before = testing::resident_bytes();

  std::mutex mutex;
  std::condition_variable all_answered;
  std::vector<NoteImageAnswer> answers;
  for (std::size_t request = 0; request < kRequests; ++request) {
    answer_note_image("large.png", [&](NoteImageAnswer answer) {
      // Answers may arrive on other threads, so the shared vector is filled under the lock. They
      // are kept in order of arrival, which does not matter as all ask for the same image.
      std::lock_guard lock(mutex);
      answers.push_back(std::move(answer));
      all_answered.notify_one();
    });
  }
  {
    std::unique_lock lock(mutex);
    // The condition also holds if the answers came before the wait began. After it no callback
    // adds to the vector, so the code below reads it without the lock.
    all_answered.wait(lock, [&] { return answers.size() == kRequests; });
  }
  // Sized once and never grown, because each reader keeps a reference to its own element.
  std::vector<std::size_t> received(kRequests, 0);
  std::vector<std::thread> readers;
  for (std::size_t index = 0; index < kRequests; ++index) {
    ASSERT_EQ(answers[index].status, 200) << answers[index].text;
    ASSERT_EQ(answers[index].image->size, kImageBytes);
    // release() gives up the answer's hold on the descriptor and passes it to the stream, so that
    // it is not closed twice.
    GInputStream* stream = shell::scheme_file_stream(answers[index].image->file.release(), answers[index].image->size);
    // The stream is captured by value and the counter bound to this request's element, as the loop
    // variables change while the reader runs.
    readers.emplace_back([stream, &count = received[index]] {
      char buffer[8192];
      // Stops at the end of the stream and at an error alike; an error then shows as a count below
      // the full size.
      for (gssize got; (got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0;) count += std::size_t(got);
      g_object_unref(stream);
    });
  }
  // The counts and the peak are final only once all readers are done.
  for (std::thread& reader : readers) reader.join();

  for (const std::size_t count : received) EXPECT_EQ(count, kImageBytes);
  const std::uint64_t growth = testing::peak_resident_bytes() - before;
  // Four whole images, 124 MiB, would still fit below this bound and five, 155 MiB, would not, so
  // the test fails long before all sixty are held.
  EXPECT_LT(growth, std::uint64_t(128) << 20) << "the peak grew by " << (growth >> 20) << " MiB";
}

}  // namespace
}  // namespace brenlo
