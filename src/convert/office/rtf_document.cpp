// RTF: a tokenizer over groups, control words and text. Text in the document's code page
// (\ansicpg, "\'hh" escapes and raw high bytes) is decoded with iconv; \uN gives a code point
// and skips the \ucN replacement characters after it. Destinations that hold no body text (font,
// colour and style tables, document info, pictures, field instructions, every "\*" group) are
// skipped. Rows of \cell ... \row become pipe tables.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "convert/html/unicode_text.h"
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"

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
      unicode::append_utf8(out, 0xFFFD);
      ++in;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

struct GroupState {
  bool skip = false;
  int unicode_skip = 1;  // \ucN: characters that follow each \uN as its fallback
};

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
        groups_.push_back(groups_.back());
        ++pos_;
        if (rtf_.substr(pos_, 2) == "\\*") groups_.back().skip = true;
      } else if (c == '}') {
        flush_bytes();
        if (groups_.size() > 1) groups_.pop_back();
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

  void control_word(std::string_view word, std::optional<int> parameter) {
    static const std::unordered_set<std::string_view> kSkippedDestinations = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "fldinst", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl",
        "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "object", "footnote",
        "generator", "filetbl", "revtbl", "pgdsctbl", "mmathPr", "nonshppict"};
    static const std::unordered_map<std::string_view, std::string_view> kSymbols = {
        {"tab", "\t"}, {"emdash", "\u2014"}, {"endash", "\u2013"}, {"bullet", "\u2022"},
        {"lquote", "\u2018"}, {"rquote", "\u2019"}, {"ldblquote", "\u201c"}, {"rdblquote", "\u201d"},
        {"emspace", " "}, {"enspace", " "}, {"line", "\n"}};
    if (kSkippedDestinations.contains(word)) {
      groups_.back().skip = true;
    } else if (word == "bin") {
      pos_ = std::min(rtf_.size(), pos_ + static_cast<std::size_t>(std::max(parameter.value_or(0), 0)));
    } else if (word == "ansicpg" && parameter) {
      code_page_ = *parameter;
    } else if (word == "uc" && parameter) {
      groups_.back().unicode_skip = std::max(*parameter, 0);
    } else if (word == "u" && parameter) {
      flush_bytes();
      std::string utf8;
      unicode::append_utf8(utf8, static_cast<char32_t>(*parameter < 0 ? *parameter + 65536 : *parameter));
      text(utf8);
      skip_fallback(groups_.back().unicode_skip);
    } else if (const auto symbol = kSymbols.find(word); symbol != kSymbols.end()) {
      text(symbol->second);
    } else if (word == "par" || word == "sect" || word == "page") {
      paragraph_break();
    } else if (word == "pard") {
      in_table_paragraph_ = false;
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
    if (!groups_.back().skip) bytes_ += byte;
  }

  void flush_bytes() {
    if (bytes_.empty()) return;
    const bool ascii = std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    paragraph_ += ascii ? bytes_ : decode_code_page(bytes_, code_page_);
    bytes_.clear();
  }

  void text(std::string_view characters) {
    if (!groups_.back().skip) paragraph_ += characters;
  }

  void paragraph_break() {
    if (groups_.back().skip) return;
    if (in_table_paragraph_) {
      paragraph_ += '\n';
      return;
    }
    end_paragraph();
  }

  void end_paragraph() {
    if (!rows_.empty() && !in_table_paragraph_) flush_table();
    builder_.paragraph(paragraph_);
    paragraph_.clear();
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
  MarkdownBuilder builder_;
};

}  // namespace

OfficeResult<std::string> rtf_to_markdown(std::string_view rtf) {
  if (!rtf.starts_with("{\\rtf")) return other_failure("不是 RTF 文档");
  return RtfReader(rtf).run();
}

}  // namespace brenlo::office
