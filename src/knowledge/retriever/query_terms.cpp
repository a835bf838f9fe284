/*
 * Splits a question into search terms in one pass over its decoded characters. An ASCII word and a
 * CJK run are collected separately, and starting one flushes the other, so at most one is pending
 * at a time. Thus "GPT模型训练" yields "gpt", "模型", "型训" and "训练".
 */
#include "knowledge/retriever/query_terms.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo {
namespace {

bool is_cjk(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF);
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void push_word(std::string& word, std::vector<std::string>& terms) {
  if (!word.empty()) terms.push_back(std::move(word));
  // A moved-from string has unspecified content, so it is emptied before the next word is built.
  word.clear();
}

}  // namespace

// The pair loop starts at 1, so a single character yields just itself and an empty run adds
// nothing.
void push_cjk_terms(std::vector<std::string>& run, std::vector<std::string>& terms) {
  if (run.size() == 1) terms.push_back(run.front());
  for (std::size_t i = 1; i < run.size(); ++i) terms.push_back(run[i - 1] + run[i]);
  run.clear();
}

std::vector<std::string> extract_query_terms(std::string_view question) {
  std::vector<std::string> terms;
  std::string word;
  std::vector<std::string> cjk_run;
  for (std::size_t at = 0; at < question.size();) {
    const DecodedChar decoded = decode_utf8_at(question, at);
    const std::string_view bytes = question.substr(at, decoded.length);
    at += bytes.size();
    const char32_t c = decoded.code_point;
    if (is_ascii_alnum(c)) {
      push_cjk_terms(cjk_run, terms);
      word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    } else if (bytes.size() > 1 && is_cjk(c)) {
      push_word(word, terms);
      cjk_run.emplace_back(bytes);
    } else {
      push_word(word, terms);
      push_cjk_terms(cjk_run, terms);
    }
  }
  // The question may end inside a word or run, which no separator has flushed.
  push_word(word, terms);
  push_cjk_terms(cjk_run, terms);
  // `unique` drops only neighbouring repeats, so sorting must come first.
  std::ranges::sort(terms);
  const auto duplicates = std::ranges::unique(terms);
  terms.erase(duplicates.begin(), duplicates.end());
  return terms;
}

}  // namespace brenlo
