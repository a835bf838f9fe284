/*
 * Splits folded text into tokens in a single pass that keeps two open runs, one of ASCII letters
 * and digits and one of CJK characters. A character of one kind closes the other run, so at most
 * one is open at a time, and both are closed at the end of the text. Keywords and file lines must
 * pass through the same function for their tokens to be comparable.
 */
#include "search/index/tokenizer.h"

#include "lib/text.h"
#include "search/matcher/case_fold.h"

namespace brenlo::search {
namespace {

// Kana and Hangul count as well as Han characters; code points from U+20000 up do not, and so
// separate tokens.
bool is_cjk(char32_t cp) {
  return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0xAC00 && cp <= 0xD7AF);
}

bool is_ascii_alnum(char32_t cp) {
  return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

}  // namespace

std::vector<std::string> tokenize(std::string_view raw) {
  const std::string text = fold_text(raw);
  std::vector<std::string> tokens;
  std::string word;                 // the ASCII run being read
  // The views point into `text`, which must stay unchanged during the walk.
  std::vector<std::string_view> cjk;  // the CJK run being read, one character each
  const auto end_word = [&] {
    if (!word.empty()) tokens.push_back(std::move(word));
    word.clear();
  };
  const auto end_cjk = [&] {
    if (cjk.size() == 1) tokens.emplace_back(cjk.front());
    for (std::size_t i = 1; i < cjk.size(); ++i) {
      tokens.push_back(std::string(cjk[i - 1]) + std::string(cjk[i]));
    }
    cjk.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, pos);
    const char32_t cp = decoded.code_point;
    const std::size_t len = decoded.length;
    if (len == 1 && is_ascii_alnum(cp)) {
      end_cjk();
      word.push_back(static_cast<char>(cp));
    } else if (len > 1 && is_cjk(cp)) {
      end_word();
      cjk.push_back(std::string_view(text).substr(pos, len));
    } else {
      // Letters such as "é" land here too and split a word.
      end_word();
      end_cjk();
    }
    pos += len;
  }
  end_word();
  end_cjk();
  return tokens;
}

}  // namespace brenlo::search
