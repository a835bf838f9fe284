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
#include <vector>

#include "commands/note_image_route.h"
#include "config/app_config.h"
#include "path_guard/path_guard.h"
#include "shell/data_routes.h"
#include "shell/scheme_stream.h"
#include "support/active_repository.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

std::string big_endian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string little_endian(std::uint32_t value, int bytes) {
  std::string text;
  for (int index = 0; index < bytes; ++index) text += static_cast<char>(value >> (8 * index));
  return text;
}

std::string png(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n") + big_endian32(13) + "IHDR" + big_endian32(width) + big_endian32(height) +
         std::string("\x08\x06\0\0\0", 5) + big_endian32(0);
}

// An APP0 segment before the frame header, which the check steps over.
std::string jpeg(std::uint32_t width, std::uint32_t height) {
  const std::string app0 = std::string("\xff\xe0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
  const std::string sof0 = std::string("\xff\xc0\x00\x11\x08", 5) + big_endian32(height).substr(2) +
                           big_endian32(width).substr(2) + std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
  return "\xff\xd8" + app0 + sof0 + "\xff\xd9";
}

std::string gif(std::uint32_t width, std::uint32_t height) {
  return "GIF89a" + little_endian(width, 2) + little_endian(height, 2) + std::string("\0\0\0;", 4);
}

// A screen of 1 x 1 with a global colour table, an extension, then a frame of its own size.
std::string gif_frame(std::uint32_t width, std::uint32_t height) {
  const std::string screen = "GIF89a" + little_endian(1, 2) + little_endian(1, 2) + std::string("\x80\0\0", 3) + std::string(6, '\0');
  const std::string control = std::string("\x21\xf9\x04\0\0\0\0\0", 8);
  const std::string frame = "\x2c" + little_endian(0, 4) + little_endian(width, 2) + little_endian(height, 2) +
                            std::string("\0\x02\x02\x44\x01\0", 6);
  return screen + control + frame + ";";
}

std::string webp(const std::string& chunk, const std::string& data) {
  const std::string body = "WEBP" + chunk + little_endian(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + little_endian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string webp_lossy(std::uint32_t width, std::uint32_t height) {
  return webp("VP8 ", std::string("\x50\x02\x00\x9d\x01\x2a", 6) + little_endian(width, 2) + little_endian(height, 2));
}

std::string webp_lossless(std::uint32_t width, std::uint32_t height) {
  return webp("VP8L", "\x2f" + little_endian((width - 1) | ((height - 1) << 14), 4));
}

std::string webp_extended(std::uint32_t width, std::uint32_t height) {
  return webp("VP8X", std::string(4, '\0') + little_endian(width - 1, 3) + little_endian(height - 1, 3));
}

std::string bmp(std::uint32_t width, std::uint32_t height) {
  return "BM" + std::string(12, '\0') + little_endian(40, 4) + little_endian(width, 4) + little_endian(height, 4) +
         std::string(28, '\0');
}

std::string box(const std::string& type, const std::string& content) {
  return big_endian32(static_cast<std::uint32_t>(8 + content.size())) + type + content;
}

// The extent sits in meta / iprp / ipco, after a handler box the check steps over.
std::string avif(std::uint32_t width, std::uint32_t height) {
  const std::string ispe = box("ispe", std::string(4, '\0') + big_endian32(width) + big_endian32(height));
  const std::string meta = box("meta", std::string(4, '\0') + box("hdlr", std::string(25, 'h')) + box("iprp", box("ipco", ispe)));
  return box("ftyp", std::string("avif\0\0\0\0avifmif1", 16)) + meta;
}

// One entry, a PNG of its own.
std::string icon(std::uint32_t width, std::uint32_t height) {
  return std::string("\0\0\1\0\1\0", 6) + std::string(8, '\0') + little_endian(33, 4) + little_endian(22, 4) + png(width, height);
}

// `width` uses of the level below at each of `depth` levels: width^depth rectangles.
std::string nested_use_svg(int width, int depth) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)"
                    R"(<rect id="l0" width="1" height="1"/>)";
  for (int level = 1; level <= depth; ++level) {
    svg += "<g id=\"l" + std::to_string(level) + "\">";
    for (int use = 0; use < width; ++use) svg += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    svg += "</g>";
  }
  return svg + "</defs><use href=\"#l" + std::to_string(depth) + "\"/></svg>";
}

class NoteImageRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    testing::use_single_repository(repo_.path(), RepositoryKind::Local);
  }

  static NoteImageAnswer ask(const std::string& relative) {
    std::promise<NoteImageAnswer> answered;
    answer_note_image(relative, [&answered](NoteImageAnswer answer) { answered.set_value(std::move(answer)); });
    return answered.get_future().get();
  }

  // Writes `bytes` as `name` and asks the route for it: "served", or the refusal's code.
  std::string verdict(const std::string& name, const std::string& bytes) {
    repo_.write(name, bytes);
    const NoteImageAnswer answer = ask(name);
    if (answer.status == 200) return "served";
    EXPECT_EQ(answer.status, kImageRefusedStatus) << name << ": " << answer.text;
    return answer.text;
  }

  testing::IsolatedHome home_;
  testing::TempDir repo_;
};

TEST_F(NoteImageRoute, RefusesARasterImageWhoseHeaderDeclaresTooManyPixels) {
  struct Format {
    const char* name;
    std::string (*make)(std::uint32_t, std::uint32_t);
    std::uint32_t huge;  // the largest side the format can declare may be below 20000
  };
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
  EXPECT_EQ(verdict("png-named.jpg", png(20000, 20000)), "too-many-pixels");
  EXPECT_EQ(verdict("text.png", "not an image at all"), "unreadable");
  EXPECT_EQ(verdict("cut.png", png(640, 480).substr(0, 20)), "unreadable");
  EXPECT_EQ(verdict("no-frame.jpg", "\xff\xd8\xff\xd9"), "unreadable");
}

TEST_F(NoteImageRoute, RefusesAnSvgThatWouldDrawTooManyElements) {
  const std::string svg_head = R"(<svg xmlns="http://www.w3.org/2000/svg">)";
  const std::pair<const char*, std::string> refused[] = {
      {"nested uses, 10 wide and 7 deep", nested_use_svg(10, 7)},
      {"nested uses, 2 wide and 20 deep", nested_use_svg(2, 20)},
      {"a use of its own ancestor", svg_head + R"(<g id="a"><rect/><use href="#a"/></g></svg>)"},
      {"references written as character references",
       [] {
         std::string svg = nested_use_svg(10, 7);
         for (std::size_t at; (at = svg.find("href=\"#")) != std::string::npos;) svg.replace(at, 7, "href=\"&#35;");
         return svg;
       }()},
      {"patterns filled with patterns",
       [&] {
         std::string svg = svg_head + R"(<pattern id="p0"><rect/></pattern>)";
         for (int level = 1; level <= 7; ++level) {
           svg += "<pattern id=\"p" + std::to_string(level) + "\">";
           for (int rect = 0; rect < 10; ++rect) svg += "<rect style=\"fill: url('#p" + std::to_string(level - 1) + "')\"/>";
           svg += "</pattern>";
         }
         return svg + R"svg(<rect fill="url(#p7)"/></svg>)svg";
       }()},
      {"an entity holding markup",
       R"(<!DOCTYPE svg [<!ENTITY e "<use href='#a'/>">]>)" + svg_head + R"(<rect id="a"/>&e;</svg>)"},
      {"an attribute default", R"(<!DOCTYPE svg [<!ATTLIST use href CDATA "#a">]>)" + svg_head + "</svg>"},
  };
  for (const auto& [name, svg] : refused) EXPECT_EQ(verdict("bomb.svg", svg), "too-complex") << name;
}

TEST_F(NoteImageRoute, ServesAnOrdinarySvg) {
  const std::pair<const char*, std::string> served[] = {
      {"a drawing with a symbol used a few times, a gradient and a comment",
       R"(<?xml version="1.0"?><!-- made by hand --><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
       R"(<defs><linearGradient id="g"><stop offset="0"/></linearGradient><symbol id="s"><circle r="1"/></symbol></defs>)"
       R"(<use href="#s" x="1"/><use href="#s" x="3"/><use href="#s" x="5"/>)"
       R"svg(<rect width="10" height="10" style="fill:url(#g)"/><text>a &lt; b &amp; c</text></svg>)svg"},
      {"an editor's text entities", R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x" [<!ENTITY ns_svg "http://www.w3.org/2000/svg">]>)"
                                    R"(<svg xmlns="&ns_svg;"><path d="M0 0L1 1"/></svg>)"},
      {"nested uses, 10 wide and 4 deep", nested_use_svg(10, 4)},
  };
  for (const auto& [name, svg] : served) EXPECT_EQ(verdict("drawing.svg", svg), "served") << name;
}

// The windows the main and viewer capabilities name, exactly: no other label that merely starts
// like one of them.
TEST(NoteImageWindows, AreTheMainWindowAndTheViewerWindowsOnly) {
  shell::add_data_route({"/test-note-images/",
                         shell::labels_matching(std::vector<std::string>(kNoteImageWindows.begin(), kNoteImageWindows.end())),
                         [](shell::DataRequest, shell::DataAnswer answer) { answer({200, "image/png", "image", {}}); }});
  const std::pair<const char*, bool> labels[] = {
      {"main", true},       {"mdview-1z141z3", true}, {"mdview-notelinks", true}, {"mdview-", true},
      {"main-2", false},    {"mainx", false},         {"Main", false},            {"", false},
      {"main ", false},     {"mdview", false},        {"xmdview-1", false},       {"pdfannot-1", false},
      {"splash", false},
  };
  for (const auto& [label, admitted] : labels) {
    int status = 0;
    EXPECT_TRUE(shell::serve_data_route("/test-note-images/a.png", label, "", [&status](shell::DataReply reply) { status = reply.status; }));
    EXPECT_EQ(status, admitted ? 200 : 403) << '"' << label << '"';
  }
}

TEST_F(NoteImageRoute, ErrorsNameTheImageByItsRepositoryPathOnly) {
  testing::TempDir outside;
  outside.write("outside.png", png(10, 10));
  fs::create_symlink(outside.path() / "outside.png", repo_.path() / "link-out.png");
  fs::create_directory(repo_.path() / "folder.png");
  const std::string over_cap(kMaxNoteImageBytes + 1, '\0');
  repo_.write("huge.png", png(10, 10) + over_cap);
  const auto text_of = [](const std::string& relative) {
    const NoteImageAnswer answer = ask(relative);
    EXPECT_NE(answer.status, 200) << relative;
    return answer.text;
  };
  const std::string texts[] = {text_of("missing.png"), text_of("folder.png"), text_of("link-out.png"),
                               text_of("../outside.png"), text_of("notes/plan.md")};
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find(repo_.path().string()), std::string::npos) << text;
    EXPECT_EQ(text.find(outside.path().string()), std::string::npos) << text;
  }
  EXPECT_EQ(texts[1], "内部错误：读取图片失败（folder.png）：不是文件");
  EXPECT_EQ(ask("huge.png").text, "too-large");

  fs::create_directory(repo_.path() / "gone");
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
    std::string image = png(1000, 1000);
    image.resize(kImageBytes, '\x5a');
    repo_.write("large.png", image);
  }
  ASSERT_TRUE(testing::reset_peak_resident());
  const std::uint64_t before = testing::resident_bytes();

  std::mutex mutex;
  std::condition_variable all_answered;
  std::vector<NoteImageAnswer> answers;
  for (std::size_t request = 0; request < kRequests; ++request) {
    answer_note_image("large.png", [&](NoteImageAnswer answer) {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(answer));
      all_answered.notify_one();
    });
  }
  {
    std::unique_lock lock(mutex);
    all_answered.wait(lock, [&] { return answers.size() == kRequests; });
  }
  std::vector<std::size_t> received(kRequests, 0);
  std::vector<std::thread> readers;
  for (std::size_t index = 0; index < kRequests; ++index) {
    ASSERT_EQ(answers[index].status, 200) << answers[index].text;
    ASSERT_EQ(answers[index].image->size, kImageBytes);
    GInputStream* stream = shell::scheme_file_stream(answers[index].image->file.release(), answers[index].image->size);
    readers.emplace_back([stream, &count = received[index]] {
      char buffer[8192];
      for (gssize got; (got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0;) count += std::size_t(got);
      g_object_unref(stream);
    });
  }
  for (std::thread& reader : readers) reader.join();

  for (const std::size_t count : received) EXPECT_EQ(count, kImageBytes);
  const std::uint64_t growth = testing::peak_resident_bytes() - before;
  EXPECT_LT(growth, std::uint64_t(128) << 20) << "the peak grew by " << (growth >> 20) << " MiB";
}

}  // namespace
}  // namespace brenlo
