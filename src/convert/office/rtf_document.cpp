// RTF: a tokenizer over groups, control words and text. Text in the document's code page
// (\ansicpg, "\'hh" escapes and raw high bytes) is decoded with iconv; \uN gives a code point
// and skips the \ucN replacement characters after it. Destinations that hold no body text (font
// and colour tables, document info, pictures, field instructions, the list markers written out
// for older readers, every other "\*" group) are skipped. The style sheet gives each paragraph
// style's outline level, name and list, through the styles it is based on; the list tables give
// each list level's bullets or numbers and start. Rows of \cell ... \row become pipe tables.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "convert/office/list_numbering.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/office/style_chain.h"
#include "lib/text.h"

namespace brenlo::office {
namespace {

// Bytes of a Windows code page as UTF-8; a byte iconv cannot take becomes U+FFFD.
std::string decode_code_page(std::string_view bytes, int code_page) {
  const std::string name = code_page == 936 ? "GBK" : code_page == 65001 ? "UTF-8" : "CP" + std::to_string(code_page);
  iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-8", "CP1252");
  std::string out;
  std::array<char, 256> buffer{};
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t done = iconv(converter, &in, &in_left, &out_ptr, &out_left);
    out.append(buffer.data(), out_ptr);
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      append_utf8(out, 0xFFFD);
      ++in;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

// What the text and control words of a group belong to.
enum class Destination { Body, Skipped, StyleSheet, ListTable, ListOverrides, ParagraphNumbering };

struct GroupState {
  Destination destination = Destination::Body;
  int unicode_skip = 1;  // \ucN: characters that follow each \uN as its fallback
};

// A paragraph style of the style sheet, as it sets things itself.
struct RtfStyle {
  int based_on = -1;
  std::optional<int> heading_level;  // 0: not a heading
  std::optional<int> list;           // \lsN, 0 for none
  std::optional<int> list_level;
};

// The paragraph properties in force since the last \pard.
struct ParagraphState {
  int style = 0;
  int outline_level = -1;  // \outlinelevelN: 0-8, 9 for body text
  int list = 0;            // \lsN
  int list_level = -1;     // \ilvlN
  std::optional<ListLevelFormat> numbering;  // an old-style \pn paragraph number
};

// A list of the list table, by its \listid: one format per level.
struct RtfList {
  int id = 0;
  std::vector<ListLevelFormat> levels;
};

// One entry of the list override table: the list an \lsN names, and start numbers it overrides.
struct RtfListOverride {
  int list_id = 0;
  int ls = 0;
  std::map<int, int> starts;  // level -> start
  int levels_seen = 0;
};

// The heading level a style's name gives: "heading N" (before any ",alias" and the closing ";")
// or "Title".
int heading_of_style_name(std::string name) {
  if (const auto end = name.find_first_of(",;"); end != std::string::npos) name.resize(end);
  name = ascii_lower(std::string(trim_unicode(name)));
  if (name == "title") return 1;
  if (name.size() == 9 && name.starts_with("heading ") && name[8] >= '1' && name[8] <= '9') return name[8] - '0';
  return 0;
}

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

  OfficeResult<std::string> run() {
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_];
      if (c == '{') {
        flush_bytes();
        if (groups_.size() > static_cast<std::size_t>(kLimits.max_xml_depth)) {
          return limit_exceeded("max_group_depth", "RTF 组嵌套 " + over_limit_detail(groups_.size(), kLimits.max_xml_depth) + " 层");
        }
        open_group();
      } else if (c == '}') {
        flush_bytes();
        close_group();
        ++pos_;
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        take_byte(c);
        ++pos_;
      }
    }
    flush_bytes();
    end_paragraph();
    flush_table();
    return builder_.finish();
  }

 private:
  void control() {
    ++pos_;
    if (pos_ >= rtf_.size()) return;
    const char c = rtf_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      if (c == '\'') return hex_byte();
      flush_bytes();
      if (c == '\\' || c == '{' || c == '}') text(std::string(1, c));
      else if (c == '~') text("\u00a0");
      else if (c == '_') text("-");
      else if (c == '\n' || c == '\r') paragraph_break();
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) ++pos_;
    const std::string_view word = rtf_.substr(start, pos_ - start);
    std::optional<int> parameter;
    const std::size_t number_start = pos_;
    if (pos_ < rtf_.size() && rtf_[pos_] == '-') ++pos_;
    while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_]))) ++pos_;
    if (pos_ > number_start) {
      int value = 0;
      std::from_chars(rtf_.data() + number_start, rtf_.data() + pos_, value);
      parameter = value;
    }
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    if (word != "u") flush_bytes();
    control_word(word, parameter);
  }

  // A group takes its parent's destination. "{\*\word" marks a destination an older reader may
  // skip: skipped unless it is one of the tables this reader follows.
  void open_group() {
    groups_.push_back(groups_.back());
    ++pos_;
    if (rtf_.substr(pos_, 2) != "\\*") return;
    std::size_t end = pos_ + 2;
    if (end < rtf_.size() && rtf_[end] == '\\') ++end;
    const std::size_t word_start = end;
    while (end < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[end]))) ++end;
    static const std::unordered_set<std::string_view> kFollowed = {"listtable", "listoverridetable", "pn"};
    if (!kFollowed.contains(rtf_.substr(word_start, end - word_start))) groups_.back().destination = Destination::Skipped;
  }

  void close_group() {
    if (groups_.size() <= 1) return;
    const GroupState closing = groups_.back();
    groups_.pop_back();
    if (closing.destination == Destination::StyleSheet && groups_.back().destination == Destination::StyleSheet) end_style();
  }

  void control_word(std::string_view word, std::optional<int> parameter) {
    static const std::unordered_set<std::string_view> kSkippedDestinations = {
        "fonttbl", "colortbl", "info", "pict", "fldinst", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "rsidtbl", "themedata", "colorschememapping", "datastore",
        "latentstyles", "xmlnstbl", "object", "footnote", "generator", "filetbl", "revtbl", "pgdsctbl",
        "mmathPr", "nonshppict", "listtext", "pntext"};
    static const std::unordered_map<std::string_view, Destination> kTables = {
        {"stylesheet", Destination::StyleSheet}, {"listtable", Destination::ListTable},
        {"listoverridetable", Destination::ListOverrides}, {"pn", Destination::ParagraphNumbering}};
    const Destination destination = groups_.back().destination;
    if (const auto table = kTables.find(word); table != kTables.end() && destination != Destination::Skipped) {
      groups_.back().destination = table->second;
      if (table->second == Destination::ParagraphNumbering) paragraph_state_.numbering = ListLevelFormat{.ordered = true, .start = 1};
      return;
    }
    switch (destination) {
      case Destination::StyleSheet: return style_word(word, parameter);
      case Destination::ListTable: return list_word(word, parameter);
      case Destination::ListOverrides: return list_override_word(word, parameter);
      case Destination::ParagraphNumbering: return numbering_word(word, parameter);
      case Destination::Skipped:
        if (word == "bin") skip_binary(parameter);
        return;
      case Destination::Body: break;
    }
    static const std::unordered_map<std::string_view, std::string_view> kSymbols = {
        {"tab", "\t"}, {"emdash", "\u2014"}, {"endash", "\u2013"}, {"bullet", "\u2022"},
        {"lquote", "\u2018"}, {"rquote", "\u2019"}, {"ldblquote", "\u201c"}, {"rdblquote", "\u201d"},
        {"emspace", " "}, {"enspace", " "}, {"line", "\n"}};
    if (kSkippedDestinations.contains(word)) {
      groups_.back().destination = Destination::Skipped;
    } else if (word == "bin") {
      skip_binary(parameter);
    } else if (word == "ansicpg" && parameter) {
      code_page_ = *parameter;
    } else if (word == "uc" && parameter) {
      groups_.back().unicode_skip = std::max(*parameter, 0);
    } else if (word == "u" && parameter) {
      flush_bytes();
      std::string utf8;
      append_utf8(utf8, static_cast<char32_t>(*parameter < 0 ? *parameter + 65536 : *parameter));
      text(utf8);
      skip_fallback(groups_.back().unicode_skip);
    } else if (const auto symbol = kSymbols.find(word); symbol != kSymbols.end()) {
      text(symbol->second);
    } else if (word == "par" || word == "sect" || word == "page") {
      paragraph_break();
    } else if (word == "pard") {
      in_table_paragraph_ = false;
      paragraph_state_ = {};
    } else if (word == "s" && parameter) {
      paragraph_state_.style = *parameter;
    } else if (word == "outlinelevel" && parameter) {
      paragraph_state_.outline_level = *parameter;
    } else if (word == "ls" && parameter) {
      paragraph_state_.list = *parameter;
    } else if (word == "ilvl" && parameter) {
      paragraph_state_.list_level = *parameter;
    } else if (word == "intbl") {
      in_table_paragraph_ = true;
    } else if (word == "cell") {
      end_cell();
    } else if (word == "row") {
      end_cell_if_open();
      if (!row_.empty()) rows_.push_back(std::move(row_));
      row_.clear();
    }
  }

  void skip_binary(std::optional<int> size) {
    pos_ = std::min(rtf_.size(), pos_ + static_cast<std::size_t>(std::max(size.value_or(0), 0)));
  }

  // A control word of a style definition: "{\sN \sbasedonM \outlinelevelK \lsL ... name;}". An
  // entry without \sN is style 0.
  void style_word(std::string_view word, std::optional<int> parameter) {
    if (!parameter) return;
    if (word == "s") style_entry_.number = *parameter;
    else if (word == "sbasedon") style_entry_.style.based_on = *parameter;
    else if (word == "outlinelevel") style_entry_.style.heading_level = *parameter >= 0 && *parameter < 9 ? *parameter + 1 : 0;
    else if (word == "ls") style_entry_.style.list = *parameter;
    else if (word == "ilvl") style_entry_.style.list_level = *parameter;
  }

  void end_style() {
    if (!style_entry_.style.heading_level) {
      if (const int level = heading_of_style_name(style_entry_.name); level > 0) style_entry_.style.heading_level = level;
    }
    if (style_entry_.number >= 0) styles_[style_entry_.number] = style_entry_.style;
    style_entry_ = {};
  }

  void list_word(std::string_view word, std::optional<int> parameter) {
    if (word == "list") lists_.emplace_back();
    if (lists_.empty()) return;
    RtfList& list = lists_.back();
    if (word == "listlevel") list.levels.emplace_back();
    else if (word == "listid" && parameter) list.id = *parameter;
    else if (list.levels.empty() || !parameter) return;
    else if (word == "levelnfc" || word == "levelnfcn") list.levels.back().ordered = *parameter != 23 && *parameter != 255;
    else if (word == "levelstartat") list.levels.back().start = *parameter;
  }

  void list_override_word(std::string_view word, std::optional<int> parameter) {
    if (word == "listoverride") overrides_.emplace_back();
    if (overrides_.empty()) return;
    RtfListOverride& entry = overrides_.back();
    if (word == "lfolevel") ++entry.levels_seen;
    else if (!parameter) return;
    else if (word == "listid") entry.list_id = *parameter;
    else if (word == "ls") entry.ls = *parameter;
    else if (word == "levelstartat" && entry.levels_seen > 0) entry.starts[entry.levels_seen - 1] = *parameter;
  }

  // An old-style paragraph number: "{\*\pn \pnlvlblt ...}" a bullet, "\pnlvlbody" a number,
  // "\pnlvlN" a number of outline level N.
  void numbering_word(std::string_view word, std::optional<int> parameter) {
    ListLevelFormat& format = *paragraph_state_.numbering;
    if (word == "pnlvlblt") format.ordered = false;
    else if (word == "pnlvlbody") format.ordered = true;
    else if (word == "pnlvl" && parameter) paragraph_state_.list_level = std::clamp(*parameter, 1, 9) - 1;
    else if (word == "pnstart" && parameter) format.start = *parameter;
  }

  // The characters after \uN that stand in for it in older readers.
  void skip_fallback(int count) {
    for (int i = 0; i < count && pos_ < rtf_.size(); ++i) {
      if (rtf_[pos_] == '\\' && rtf_.substr(pos_, 2) == "\\'") pos_ += 4;
      else if (rtf_[pos_] == '{' || rtf_[pos_] == '}' || rtf_[pos_] == '\\') break;
      else ++pos_;
    }
  }

  void hex_byte() {
    int value = 0;
    if (pos_ + 2 <= rtf_.size() &&
        std::from_chars(rtf_.data() + pos_, rtf_.data() + pos_ + 2, value, 16).ptr == rtf_.data() + pos_ + 2) {
      take_byte(static_cast<char>(value));
    }
    pos_ = std::min(rtf_.size(), pos_ + 2);
  }

  void take_byte(char byte) {
    const Destination destination = groups_.back().destination;
    if (destination == Destination::Body) bytes_ += byte;
    else if (destination == Destination::StyleSheet) style_entry_.name += byte;
  }

  void flush_bytes() {
    if (bytes_.empty()) return;
    paragraph_ += is_ascii(bytes_) ? bytes_ : decode_code_page(bytes_, code_page_);
    bytes_.clear();
  }

  void text(std::string_view characters) {
    if (groups_.back().destination == Destination::Body) paragraph_ += characters;
  }

  void paragraph_break() {
    if (groups_.back().destination != Destination::Body) return;
    if (in_table_paragraph_) {
      paragraph_ += '\n';
      return;
    }
    end_paragraph();
  }

  void end_paragraph() {
    if (!rows_.empty() && !in_table_paragraph_) flush_table();
    const ParagraphStyle style = paragraph_style();
    if (!trim_unicode(paragraph_).empty()) {
      if (style.list_level < 0) numbers_.restart();
      builder_.paragraph(paragraph_, style);
    }
    paragraph_.clear();
  }

  // The heading level or list item the paragraph's own properties and its style chain give.
  ParagraphStyle paragraph_style() {
    const ParagraphState& state = paragraph_state_;
    const auto find = [&](int number) -> const RtfStyle* {
      const auto it = styles_.find(number);
      return it == styles_.end() ? nullptr : &it->second;
    };
    const auto from_styles = [&](auto own) {
      return inherited(find(state.style), [&](const RtfStyle& style) { return find(style.based_on); }, own);
    };
    ParagraphStyle style;
    style.heading_level = state.outline_level >= 0 && state.outline_level < 9
                              ? state.outline_level + 1
                              : from_styles([](const RtfStyle& s) { return s.heading_level; }).value_or(0);
    if (style.heading_level > 0) return style;
    const int level = std::clamp(state.list_level >= 0 ? state.list_level : from_styles([](const RtfStyle& s) { return s.list_level; }).value_or(0), 0, 8);
    if (state.numbering) {
      style.list_level = level;
      style.marker = numbers_.marker("pn", level, *state.numbering);
      return style;
    }
    const int ls = state.list > 0 ? state.list : from_styles([](const RtfStyle& s) { return s.list; }).value_or(0);
    const auto format = list_format(ls, level);
    if (!format) return style;
    style.list_level = level;
    style.marker = numbers_.marker(std::to_string(ls), level, *format);
    return style;
  }

  // The format of a level of the list that \lsN names; nothing for no list, or a level that shows
  // no marker at all (a heading's outline numbering).
  std::optional<ListLevelFormat> list_format(int ls, int level) const {
    if (ls <= 0) return std::nullopt;
    const auto entry = std::ranges::find(overrides_, ls, &RtfListOverride::ls);
    const int list_id = entry == overrides_.end() ? ls : entry->list_id;
    const auto list = std::ranges::find(lists_, list_id, &RtfList::id);
    if (list == lists_.end() || static_cast<std::size_t>(level) >= list->levels.size()) return ListLevelFormat{};
    ListLevelFormat format = list->levels[level];
    if (entry != overrides_.end()) {
      if (const auto start = entry->starts.find(level); start != entry->starts.end()) format.start = start->second;
    }
    return format;
  }

  void end_cell() {
    row_.push_back(std::move(paragraph_));
    paragraph_.clear();
  }

  void end_cell_if_open() {
    if (!paragraph_.empty()) end_cell();
  }

  void flush_table() {
    builder_.raw_block(markdown_table(rows_));
    rows_.clear();
  }

  std::string_view rtf_;
  std::size_t pos_ = 0;
  std::vector<GroupState> groups_{GroupState{}};
  int code_page_ = 1252;
  std::string bytes_;  // code-page bytes waiting to be decoded together (a DBCS character spans two)
  std::string paragraph_;
  bool in_table_paragraph_ = false;
  std::vector<std::string> row_;
  std::vector<std::vector<std::string>> rows_;
  ParagraphState paragraph_state_;
  struct {
    int number = 0;
    RtfStyle style;
    std::string name;
  } style_entry_;
  std::unordered_map<int, RtfStyle> styles_;
  std::vector<RtfList> lists_;
  std::vector<RtfListOverride> overrides_;
  ListNumbering numbers_;
  MarkdownBuilder builder_;
};

}  // namespace

OfficeResult<std::string> rtf_to_markdown(std::string_view rtf) {
  if (!rtf.starts_with("{\\rtf")) return other_failure("不是 RTF 文档");
  return RtfReader(rtf).run();
}

}  // namespace brenlo::office
