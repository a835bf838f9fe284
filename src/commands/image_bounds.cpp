#include "commands/image_bounds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace brenlo {
namespace {

// ---- raster headers ------------------------------------------------------------------------

struct Dimensions {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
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

// The IHDR chunk always comes first, right after the signature.
std::optional<Dimensions> png_dimensions(const ByteReader& read, std::uint64_t start) {
  const auto header = bytes_at<24>(read, start);
  if (!header || !starts_with(*header, kPngSignature) || !starts_with(std::span(*header).subspan(12), "IHDR")) {
    return std::nullopt;
  }
  return Dimensions{big_endian(std::span(*header).subspan(16, 4)), big_endian(std::span(*header).subspan(20, 4))};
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
// fit it, so each frame's place and size is read, block by block, up to the trailer.
std::optional<Dimensions> gif_dimensions(const ByteReader& read) {
  const auto header = bytes_at<13>(read, 0);
  if (!header) return std::nullopt;
  Dimensions screen{little_endian(std::span(*header).subspan(6, 2)), little_endian(std::span(*header).subspan(8, 2))};
  const auto colour_table = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 0x07) + 1) : 0u; };
  ForwardBytes bytes(read);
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
    const auto field = [&frame](std::size_t at) { return little_endian(std::span(*frame).subspan(at, 2)); };
    screen.width = std::max<std::uint64_t>(screen.width, std::uint64_t(field(1)) + field(5));
    screen.height = std::max<std::uint64_t>(screen.height, std::uint64_t(field(3)) + field(7));
    const auto after = after_gif_sub_blocks(bytes, position + 10 + colour_table((*frame)[9]) + 1);
    if (!after) return screen;
    position = *after;
  }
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
  if (starts_with(chunk, "VP8X")) return Dimensions{little_endian(fields.subspan(4, 3)) + 1u, little_endian(fields.subspan(7, 3)) + 1u};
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

// ---- SVG -----------------------------------------------------------------------------------

constexpr std::size_t kMaxSvgElements = 100'000;    // elements written in the file
constexpr std::size_t kMaxSvgReferences = 100'000;  // references written in the file
constexpr std::size_t kMaxSvgNesting = 1024;
constexpr std::size_t kMaxNameBytes = 1024;          // an id or a reference's target
constexpr std::size_t kMaxDoctypeBytes = 64 * 1024;

constexpr std::uint32_t kNoParent = UINT32_MAX;

// An element as the count needs it: where it sits and what it draws again.
struct SvgElement {
  std::uint32_t parent = kNoParent;  // an index into the elements, in the order they start
  std::vector<std::string> references;
};

using Entities = std::unordered_map<std::string, std::string>;

// The entities a document type declares, when all are of plain text (an editor's namespace
// names); nullopt when one holds markup or references, or is a parameter or external entity, or
// the type declares anything else (an attribute default): any of these could add elements or
// references the count does not see.
std::optional<Entities> plain_entities(std::string_view doctype) {
  Entities entities;
  const auto subset = doctype.find('[');
  if (subset == std::string_view::npos) return entities;
  for (std::size_t at = doctype.find("<!", subset); at != std::string_view::npos; at = doctype.find("<!", at + 2)) {
    if (doctype.substr(at, 4) == "<!--") {
      at = doctype.find("-->", at);
      if (at == std::string_view::npos) return std::nullopt;
      continue;
    }
    if (doctype.substr(at, 8) != "<!ENTITY") return std::nullopt;
    const auto quote = doctype.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return std::nullopt;
    const auto close = doctype.find(doctype[quote], quote + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view before = doctype.substr(at + 8, quote - at - 8);
    const std::string_view value = doctype.substr(quote + 1, close - quote - 1);
    if (before.find_first_of("%") != std::string_view::npos || before.find("SYSTEM") != std::string_view::npos ||
        before.find("PUBLIC") != std::string_view::npos || value.find_first_of("<&%") != std::string_view::npos) {
      return std::nullopt;
    }
    const auto name_start = before.find_first_not_of(" \t\n\r");
    if (name_start == std::string_view::npos) return std::nullopt;
    const auto name_end = before.find_first_of(" \t\n\r", name_start);
    entities.try_emplace(std::string(before.substr(name_start, name_end - name_start)), value);
    at = close;
  }
  return entities;
}

// The targets `url(#id)` names in an attribute's value.
void add_url_references(std::string_view value, std::vector<std::string>& references) {
  for (std::size_t at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at + 4)) {
    std::size_t start = value.find_first_not_of(" \t\n\r'\"", at + 4);
    if (start == std::string_view::npos || value[start] != '#') continue;
    ++start;
    const std::size_t end = value.find_first_of(" \t\n\r'\")", start);
    references.emplace_back(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
}

// Reads an SVG byte by byte, in whatever pieces it comes, into its elements, their ids and the
// references they make. Text, comments, character data and processing instructions are skipped.
class SvgReader {
 public:
  // False once the file is beyond a bound (or its document type may hide markup).
  bool feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      if (!step(static_cast<char>(byte))) return false;
    }
    return true;
  }

  const std::vector<SvgElement>& elements() const { return elements_; }
  const std::unordered_map<std::string, std::uint32_t>& ids() const { return ids_; }

 private:
  enum class State { Text, Open, Markup, Skip, Doctype, Name, InTag, AttributeName, BeforeValue, Value, EndTag, SelfClosed };

  bool step(char c) {
    switch (state_) {
      case State::Text:
        if (c == '<') state_ = State::Open;
        return true;
      case State::Open:
        return open(c);
      case State::Markup:
        return markup(c);
      case State::Skip:
        skipped_ += c;
        if (skipped_.size() > terminator_.size()) skipped_.erase(0, 1);
        if (skipped_ == terminator_) state_ = State::Text;
        return true;
      case State::Doctype:
        return doctype(c);
      case State::Name:
        if (is_space(c) || c == '/' || c == '>') return in_tag(c);
        return true;
      case State::InTag:
        return in_tag(c);
      case State::AttributeName:
        if (c == '=') state_ = State::BeforeValue;
        else if (c == '>' || c == '/') return in_tag(c);
        else if (!is_space(c)) attribute_ += c;
        return attribute_.size() <= kMaxNameBytes;
      case State::BeforeValue:
        if (c == '"' || c == '\'') {
          quote_ = c;
          value_.clear();
          state_ = State::Value;
        }
        return true;
      case State::Value:
        return value(c);
      case State::EndTag:
        if (c != '>') return true;
        state_ = State::Text;
        if (!open_.empty()) open_.pop_back();
        return true;
      case State::SelfClosed:
        if (c == '>') state_ = State::Text;
        return true;
    }
    return true;
  }

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  bool open(char c) {
    if (c == '!') {
      state_ = State::Markup;
      skipped_.clear();
    } else if (c == '?') {
      skip_until("?>");
    } else if (c == '/') {
      state_ = State::EndTag;
    } else {
      return start_element();
    }
    return true;
  }

  // After "<!": a comment, character data or the document type, told apart by their first bytes.
  bool markup(char c) {
    skipped_ += c;
    if (skipped_ == "--") skip_until("-->");
    else if (skipped_ == "[CDATA[") skip_until("]]>");
    else if (skipped_ == "DOCTYPE") {
      state_ = State::Doctype;
      doctype_ = "<!DOCTYPE";
      in_subset_ = false;
    } else if (skipped_.size() >= 7) {
      skip_until(">");
    }
    return true;
  }

  bool doctype(char c) {
    doctype_ += c;
    if (doctype_.size() > kMaxDoctypeBytes) return false;
    if (quote_ != 0) {
      if (c == quote_) quote_ = 0;
    } else if (c == '"' || c == '\'') {
      quote_ = c;
    } else if (c == '[') {
      in_subset_ = true;
    } else if (c == ']') {
      in_subset_ = false;
    } else if (c == '>' && !in_subset_) {
      state_ = State::Text;
      auto entities = plain_entities(doctype_);
      if (!entities) return false;
      entities_ = std::move(*entities);
    }
    return true;
  }

  void skip_until(std::string_view terminator) {
    terminator_ = terminator;
    skipped_.clear();
    state_ = State::Skip;
  }

  bool start_element() {
    if (elements_.size() >= kMaxSvgElements || open_.size() >= kMaxSvgNesting) return false;
    elements_.push_back({open_.empty() ? kNoParent : open_.back(), {}});
    open_.push_back(static_cast<std::uint32_t>(elements_.size() - 1));
    state_ = State::Name;
    return true;
  }

  bool in_tag(char c) {
    if (c == '>') {
      state_ = State::Text;
    } else if (c == '/') {
      open_.pop_back();  // "<x/>" closes as it opens
      state_ = State::SelfClosed;
    } else if (!is_space(c)) {
      attribute_.assign(1, c);
      state_ = State::AttributeName;
    } else {
      state_ = State::InTag;
    }
    return true;
  }

  // A value's text as the engine reads it: character and entity references replaced (an unknown
  // one is an error to the engine too).
  bool value(char c) {
    if (reference_) {
      if (c != ';') {
        *reference_ += c;
        return reference_->size() <= kMaxNameBytes;
      }
      const bool known = append_reference(*reference_, value_);
      reference_.reset();
      return known && value_within_bounds();
    }
    if (c == '&') {
      reference_.emplace();
      return true;
    }
    if (c == quote_) {
      quote_ = 0;
      state_ = State::InTag;
      return take_attribute();
    }
    value_ += c;
    return value_within_bounds();
  }

  // Ids and references are kept whole, up to a bound; any other value is looked at in pieces.
  bool value_within_bounds() {
    if (keeps_whole_value()) return value_.size() <= kMaxNameBytes;
    return value_.size() <= kMaxNameBytes || take_references_of_long_value();
  }

  bool append_reference(const std::string& name, std::string& out) const {
    if (const auto entity = entities_.find(name); entity != entities_.end()) {
      out += entity->second;
      return true;
    }
    return append_character_reference(name, out);
  }

  static bool append_character_reference(std::string_view name, std::string& out) {
    static const std::array<std::pair<std::string_view, char>, 5> kPredefined = {
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
    for (const auto& [known, character] : kPredefined) {
      if (name == known) {
        out += character;
        return true;
      }
    }
    if (!name.starts_with('#') || name.size() < 2) return false;
    const bool hex = name[1] == 'x';
    std::uint32_t code = 0;
    for (const char digit : name.substr(hex ? 2 : 1)) {
      const int value = std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(digit))
                            ? std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10
                            : -1;
      if (value < 0) return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
      if (code > 0x10FFFF) return false;
    }
    append_utf8(code, out);
    return true;
  }

  static void append_utf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool keeps_whole_value() const { return attribute_ == "id" || attribute_ == "xml:id" || is_href(); }

  bool is_href() const { return attribute_ == "href" || attribute_.ends_with(":href"); }

  // A long value (a path's data, a style) is looked at in pieces: the references in all but its
  // tail are taken, and the tail, which a "url(#...)" may still be in the middle of, is kept.
  bool take_references_of_long_value() {
    const std::size_t keep = kMaxNameBytes / 2;
    const std::string_view done = std::string_view(value_).substr(0, value_.size() - keep);
    // A call still open at the cut, or the start of one across it ("ur" + "l("), stays for later.
    const std::size_t last_call = done.rfind("url(");
    const bool call_open = last_call != std::string_view::npos && done.find(')', last_call) == std::string_view::npos;
    const std::size_t cut = call_open ? last_call : done.size() - std::min<std::size_t>(3, done.size());
    const bool within = take_references([&](std::vector<std::string>& references) { add_url_references(done.substr(0, cut), references); });
    value_.erase(0, cut);
    return within && value_.size() <= kMaxNameBytes + keep;
  }

  template <typename Add>
  bool take_references(Add add) {
    std::vector<std::string>& references = elements_[open_.back()].references;
    const std::size_t before = references.size();
    add(references);
    references_ += references.size() - before;
    return references_ <= kMaxSvgReferences;
  }

  bool take_attribute() {
    if (attribute_ == "id" || attribute_ == "xml:id") {
      ids_.try_emplace(value_, open_.back());  // the engine finds an id's first element
      return true;
    }
    return take_references([this](std::vector<std::string>& references) {
      if (!is_href()) return add_url_references(value_, references);
      const auto start = value_.find_first_not_of(" \t\n\r");
      if (start != std::string::npos && value_[start] == '#') references.push_back(value_.substr(start + 1));
    });
  }

  State state_ = State::Text;
  std::string skipped_;
  std::string_view terminator_;
  std::string doctype_;
  bool in_subset_ = false;
  char quote_ = 0;
  std::string attribute_;
  std::string value_;
  std::vector<SvgElement> elements_;
  std::vector<std::uint32_t> open_;  // the elements open around the reading position
  std::unordered_map<std::string, std::uint32_t> ids_;
  Entities entities_;
  std::optional<std::string> reference_;  // the name of a character or entity reference being read
  std::size_t references_ = 0;
};

// How many elements the SVG draws, each reference drawing its target's whole tree again; nullopt
// past kMaxSvgDrawnElements or for a reference that leads back into itself.
std::optional<std::uint64_t> drawn_elements(const std::vector<SvgElement>& elements,
                                            const std::unordered_map<std::string, std::uint32_t>& ids) {
  const std::size_t count = elements.size();
  // What each element draws besides itself: its children, then the targets it references.
  std::vector<std::vector<std::uint32_t>> draws(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    if (elements[index].parent != kNoParent) draws[elements[index].parent].push_back(index);
  }
  for (std::uint32_t index = 0; index < count; ++index) {
    for (const std::string& target : elements[index].references) {
      if (const auto found = ids.find(target); found != ids.end()) draws[index].push_back(found->second);
    }
  }
  enum class Mark : std::uint8_t { New, Open, Done };
  std::vector<Mark> marks(count, Mark::New);
  std::vector<std::uint64_t> cost(count, 1);
  std::uint64_t total = 0;
  for (std::uint32_t root = 0; root < count; ++root) {
    if (elements[root].parent != kNoParent) continue;
    std::vector<std::pair<std::uint32_t, std::size_t>> path{{root, 0}};  // element, next of its draws
    marks[root] = Mark::Open;
    while (!path.empty()) {
      auto& [element, next] = path.back();
      if (next == draws[element].size()) {
        marks[element] = Mark::Done;
        const std::uint64_t done = cost[element];
        path.pop_back();
        std::uint64_t& drawer = path.empty() ? total : cost[path.back().first];
        drawer += done;
        if (drawer > kMaxSvgDrawnElements) return std::nullopt;
        continue;
      }
      const std::uint32_t drawn = draws[element][next++];
      if (marks[drawn] == Mark::Open) return std::nullopt;
      if (marks[drawn] == Mark::Done) {
        cost[element] += cost[drawn];
        if (cost[element] > kMaxSvgDrawnElements) return std::nullopt;
        continue;
      }
      marks[drawn] = Mark::Open;
      path.emplace_back(drawn, 0);
    }
  }
  return total;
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
  if (dimensions->width * dimensions->height > kMaxImagePixels) return ImageRefusal::TooManyPixels;
  return std::nullopt;
}

std::optional<ImageRefusal> svg_image_refusal(const ByteReader& read, std::uint64_t size) {
  SvgReader reader;
  std::vector<std::uint8_t> piece(64 * 1024);
  for (std::uint64_t offset = 0; offset < size;) {
    const std::size_t got = read(offset, std::span(piece).first(std::min<std::uint64_t>(piece.size(), size - offset)));
    if (got == 0) return ImageRefusal::Unreadable;
    if (!reader.feed(std::span(piece).first(got))) return ImageRefusal::TooComplex;
    offset += got;
  }
  if (!drawn_elements(reader.elements(), reader.ids())) return ImageRefusal::TooComplex;
  return std::nullopt;
}

}  // namespace brenlo
