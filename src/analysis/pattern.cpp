/*
 * Compiles PCRE2 patterns and searches text with them under a work limit that grows with the text.
 * A compiled pattern is only read by searches, while the buffers they write to belong to the
 * calling thread. A search sets the limit, runs, and copies the offsets out of those buffers
 * before it returns, so a later search on the same thread can't spoil an earlier result. Counting
 * and replacing are loops over that one search.
 */
#include "analysis/pattern.h"

// Must stand before the include: it makes the unsuffixed PCRE2 names mean the 8-bit ones, which
// match the pcre2_real_code_8 declared in the header.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace brenlo::analysis {
namespace {

// Work allowed per search, in PCRE2's match-limit units. Linear searches need a few units per
// byte; the allowance is far above that, yet it stops backtracking that grows with the square or
// cube of a line long before it becomes a hang.
constexpr std::uint64_t kBaseMatchUnits = 10'000;
constexpr std::uint64_t kMatchUnitsPerByte = 1'000;
constexpr std::uint64_t kMaxMatchUnits = 2'000'000'000;  // the JIT keeps the limit in 32 bits

constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 4 * 1024 * 1024;

// Per-thread scratch: match data big enough for every pattern, and a match context with its own
// JIT stack. Compiled patterns are shared; these are not.
struct ThreadScratch {
  pcre2_match_data* data = pcre2_match_data_create(PatternMatch::kMaxGroups + 1, nullptr);
  pcre2_jit_stack* jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);

  ThreadScratch() {
    if (data == nullptr || context == nullptr) std::abort();
    if (jit_stack != nullptr) pcre2_jit_stack_assign(context, nullptr, jit_stack);
  }
  ~ThreadScratch() {
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_data_free(data);
  }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;
};

ThreadScratch& scratch() {
  thread_local ThreadScratch instance;
  return instance;
}

// A 100-byte subject gets 10,000 + 1,000 * 100 = 110,000 units, and the cap is reached at
// 1,999,990 bytes. The sum is formed in 64 bits and capped before the cast, so a large subject
// can't wrap round to a tiny limit.
std::uint32_t match_limit_for(std::size_t subject_size) {
  const std::uint64_t units = kBaseMatchUnits + kMatchUnitsPerByte * static_cast<std::uint64_t>(subject_size);
  return static_cast<std::uint32_t>(std::min(units, kMaxMatchUnits));
}

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "PCRE2 error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

[[noreturn]] void give_up(const char* label, int code) {
  switch (code) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
      throw PatternFailure{label, "内容过于复杂，超出匹配的资源上限"};
    default:
      throw PatternFailure{label, error_text(code)};
  }
}

}  // namespace

std::string_view PatternMatch::group(std::size_t index) const {
  if (!took_part(index)) return {};
  return subject.substr(group_start[index], group_end[index] - group_start[index]);
}

bool PatternMatch::took_part(std::size_t index) const {
  return index <= kMaxGroups && group_start[index] != PCRE2_UNSET;
}

Pattern::Pattern(const char* label, const char* source) : label_(label) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                        PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (code_ == nullptr) {
    std::fprintf(stderr, "pattern %s does not compile at %zu: %s\n", label, static_cast<std::size_t>(offset),
                 error_text(error).c_str());
    std::abort();
  }
  // Without JIT (an unsupported processor) the interpreter gives the same matches, only slower.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::optional<PatternMatch> Pattern::find(std::string_view subject, std::size_t from) const {
  ThreadScratch& local = scratch();
  // The context serves every pattern used on this thread, so the limit is set anew for each
  // search. It is based on the whole subject, even when `from` is near its end.
  pcre2_set_match_limit(local.context, match_limit_for(subject.size()));
  // Passing the full subject with an offset, not a substring, keeps the returned offsets relative
  // to its start and lets assertions such as "^" see what precedes `from`, which must be a
  // character boundary.
  const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                             PCRE2_NO_UTF_CHECK, local.data, local.context);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) give_up(label_, rc);

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(local.data);
  const std::uint32_t pairs = pcre2_get_ovector_count(local.data);
  PatternMatch match;
  match.subject = subject;
  match.start = ovector[0];
  match.end = ovector[1];
  for (std::size_t i = 0; i <= PatternMatch::kMaxGroups; ++i) {
    // rc is one more than the highest group that matched: if only group 1 of three took part, rc
    // is 2 and slots 2 to 4 are marked unset without reading the ovector.
    const bool set = i < pairs && i < static_cast<std::size_t>(rc) && ovector[2 * i] != PCRE2_UNSET;
    match.group_start[i] = set ? ovector[2 * i] : PCRE2_UNSET;
    match.group_end[i] = set ? ovector[2 * i + 1] : PCRE2_UNSET;
  }
  return match;
}

std::size_t Pattern::next_search_offset(std::string_view subject, const PatternMatch& match) {
  if (match.end > match.start) return match.end;
  // After an empty match at 3 before a three-byte character, this starts at 4 and skips the
  // continuation bytes 4 and 5 to reach 6. At the end of the subject the result is size + 1, which
  // ends the loop in for_each_match.
  std::size_t next = match.end + 1;
  while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
  return next;
}

std::size_t Pattern::count(std::string_view subject) const {
  std::size_t total = 0;
  for_each_match(subject, [&](const PatternMatch&) { ++total; });
  return total;
}

std::string Pattern::replace_all(std::string_view subject, std::string_view replacement) const {
  std::string out;
  out.reserve(subject.size());
  std::size_t copied = 0;
  for_each_match(subject, [&](const PatternMatch& match) {
    // Copies the gap since the last match. Replacing "-+" by "-" in "a--b-" appends "a", "-", "b",
    // "-", and the tail added after the loop is empty.
    out.append(subject, copied, match.start - copied);
    out.append(replacement);
    copied = match.end;
  });
  out.append(subject, copied);
  return out;
}

}  // namespace brenlo::analysis
