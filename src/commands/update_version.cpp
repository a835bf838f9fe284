/*
 * Reads release version texts into numbers and identifier lists, writes them back and ranks them.
 * Parsing drops the leading "v" characters, then a reader walks the rest once from left to right;
 * its methods share one position and move it forward, so they must run in the order of the
 * grammar. Comparing starts with the weightiest part and stops at the first difference.
 * Pre-release and build lists go through the same routine and differ in the tie rule passed to it.
 */
#include "commands/update_version.h"

#include <algorithm>
#include <expected>
#include <limits>

namespace brenlo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The range tests accept ASCII alone; bytes of a multi-byte character fall outside them, whether
// `char` is signed or not.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The empty test is needed because `all_of` is true for an empty text.
bool all_digits(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }

// The whole character (UTF-8 sequence) that starts at `pos`, quoted, for error texts.
std::string quoted_char_at(std::string_view text, std::size_t pos) {
  // Needs `pos` inside the text, which the callers check first. The lead byte gives the length:
  // "版" starts with 0xE7, so three bytes are taken. A stray continuation byte counts as one, and
  // `substr` stops at the end of a truncated sequence.
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return "'" + std::string(text.substr(pos, length)) + "'";
}

// A strict reader of one SemVer text; each failure names what it met and where.
class SemverReader {
 public:
  explicit SemverReader(std::string_view text) : text_(text) {}

  std::expected<ReleaseVersion, std::string> read() {
    if (text_.empty()) return std::unexpected("empty string, expected a semver version");
    ReleaseVersion version;
    auto major = number("major");
    if (!major) return std::unexpected(major.error());
    if (auto dot = expect_dot("major"); !dot) return std::unexpected(dot.error());
    auto minor = number("minor");
    if (!minor) return std::unexpected(minor.error());
    if (auto dot = expect_dot("minor"); !dot) return std::unexpected(dot.error());
    auto patch = number("patch");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    // The pre-release has to be read before the build metadata, because build identifiers may hold
    // "-": in "1.0.0+a-b" the hyphen belongs to the build.
    if (at('-')) {
      ++pos_;
      auto identifiers = identifier_list("pre-release identifier", /*numbers_strict=*/true);
      if (!identifiers) return std::unexpected(identifiers.error());
      version.pre_release = std::move(*identifiers);
    }
    if (at('+')) {
      ++pos_;
      auto identifiers = identifier_list("build metadata", /*numbers_strict=*/false);
      if (!identifiers) return std::unexpected(identifiers.error());
      version.build = std::move(*identifiers);
    }
    if (pos_ < text_.size()) {
      return std::unexpected("unexpected character " + quoted_char_at(text_, pos_) + " after patch version number");
    }
    return version;
  }

 private:
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  std::string unexpected_here(const std::string& context) const {
    if (pos_ >= text_.size()) return "unexpected end of input while parsing " + context;
    return "unexpected character " + quoted_char_at(text_, pos_) + " while parsing " + context;
  }

  std::expected<std::uint64_t, std::string> number(const std::string& part) {
    const std::string context = part + " version number";
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    const std::string_view digits = text_.substr(start, pos_ - start);
    // Without a digit `pos_` has not moved, so the message names the character found in place of
    // the number.
    if (digits.empty()) return std::unexpected(unexpected_here(context));
    if (digits.size() > 1 && digits.front() == '0') return std::unexpected("invalid leading zero in " + context);
    std::uint64_t value = 0;
    for (const char c : digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, as unsigned overflow would wrap silently. The largest value is
      // 18446744073709551615: after 1844674407370955161 a digit 5 still fits, while for 6 the
      // limit drops to 1844674407370955160 and the number is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return std::unexpected("value of " + context + " exceeds the largest 64-bit number");
      }
      value = value * 10 + digit;
    }
    return value;
  }

  // `part` is the number before the dot, so "1-2" reports '-' after the major version number.
  std::expected<void, std::string> expect_dot(const std::string& part) {
    if (at('.')) {
      ++pos_;
      return {};
    }
    if (pos_ >= text_.size()) return std::unexpected("unexpected end of input after " + part + " version number");
    return std::unexpected("unexpected character " + quoted_char_at(text_, pos_) + " after " + part +
                           " version number, expected '.'");
  }

  // Dot-separated identifiers up to "+" (for a pre-release) or the end. `numbers_strict` refuses
  // digit-only identifiers with a leading zero, as pre-release identifiers must.
  std::expected<std::vector<std::string>, std::string> identifier_list(const std::string& context,
                                                                       bool numbers_strict) {
    std::vector<std::string> identifiers;
    while (true) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
      const std::string_view identifier = text_.substr(start, pos_ - start);
      if (identifier.empty()) {
        // A dot, a "+" or the end here means that an identifier is lacking, as in "1.0.0-a..b";
        // another character is reported by itself.
        if (pos_ < text_.size() && !at('.') && !at('+')) return std::unexpected(unexpected_here(context));
        return std::unexpected("empty identifier segment in " + context);
      }
      // Refuses "rc.01" but lets "0" and "01a" pass. `compare_pre_release` relies on this to need
      // no tie rule.
      if (numbers_strict && all_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
        return std::unexpected("invalid leading zero in " + context);
      }
      identifiers.emplace_back(identifier);
      if (!at('.')) break;
      ++pos_;
    }
    // A "+" after a pre-release is left for `read` to take up. Within build metadata it is an
    // error, so "1.0.0+a+b" fails here.
    const bool may_end_here = pos_ == text_.size() || (numbers_strict && at('+'));
    if (!may_end_here) return std::unexpected(unexpected_here(context));
    return identifiers;
  }

  // A view, so the caller's text must outlive the reader.
  std::string_view text_;
  // Index of the next unread byte, at most `text_.size()`.
  std::size_t pos_ = 0;
};

// Digit-only texts by numeric value, without converting (they may exceed 64 bits).
std::strong_ordering compare_digit_texts(std::string_view a, std::string_view b) {
  // Zeros alone become an empty text, which makes "0" and "00" equal.
  const auto significant = [](std::string_view text) {
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
  };
  const std::string_view x = significant(a);
  const std::string_view y = significant(b);
  // Without leading zeros the longer number is the greater: "007" against "10" compares lengths 1
  // and 2 and is less. At equal length the byte order of the digits is their numeric order.
  if (x.size() != y.size()) return x.size() <=> y.size();
  return x.compare(y) <=> 0;
}

// One identifier against another: digit-only by value (then `tie` on equal value), below any
// other; the others by byte order.
template <typename Tie>
std::strong_ordering compare_identifier(std::string_view a, std::string_view b, Tie tie) {
  const bool a_digits = all_digits(a);
  const bool b_digits = all_digits(b);
  if (a_digits && b_digits) {
    if (auto by_value = compare_digit_texts(a, b); by_value != 0) return by_value;
    return tie(a, b);
  }
  if (a_digits != b_digits) return a_digits ? std::strong_ordering::less : std::strong_ordering::greater;
  // Byte order puts upper case before lower case, so "RC" ranks below "beta".
  return a.compare(b) <=> 0;
}

template <typename Tie>
std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                              Tie tie) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // The first difference decides, even one made by `tie`: build "01.1" ranks above "1.2" because
    // "01" beats "1" before the second identifiers are reached.
    if (auto order = compare_identifier(a[i], b[i], tie); order != 0) return order;
  }
  // Reached when one list is the beginning of the other, or both are equal.
  return a.size() <=> b.size();
}

std::strong_ordering compare_pre_release(const ReleaseVersion& a, const ReleaseVersion& b) {
  // A release ranks above every pre-release of the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Both lists are empty or both are filled at this point, so testing one is enough.
  if (a.pre_release.empty()) return std::strong_ordering::equal;
  // Pre-release numbers have no leading zeros, so equal values are equal texts.
  const auto no_tie = [](std::string_view, std::string_view) { return std::strong_ordering::equal; };
  return compare_identifier_lists(a.pre_release, b.pre_release, no_tie);
}

std::strong_ordering compare_build(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (a.build == b.build) return std::strong_ordering::equal;
  // Equal lists have returned, so exactly one is empty here and its size 0 ranks below the other:
  // 0.1.0 is less than 0.1.0+2.
  if (a.build.empty() || b.build.empty()) return a.build.size() <=> b.build.size();
  // Asked at equal value, where more characters mean more leading zeros: "01" ranks above "1".
  // This keeps different build texts from comparing equal.
  const auto longer_text_wins = [](std::string_view x, std::string_view y) { return x.size() <=> y.size(); };
  return compare_identifier_lists(a.build, b.build, longer_text_wins);
}

// The dot depends on text already being there, so the first identifier must not be empty; the
// parser ensures that.
std::string joined(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const auto& identifier : identifiers) {
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

}  // namespace

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  const std::size_t first = text.find_first_not_of("vV");
  // A text of "v" characters alone leaves an empty rest, which the reader refuses with its own
  // message.
  const std::string_view rest = first == std::string_view::npos ? std::string_view() : text.substr(first);
  auto version = SemverReader(rest).read();
  if (!version) return fail(invalid_argument("版本号 " + std::string(text) + " 不合法：" + version.error()));
  return std::move(*version);
}

// Build identifiers keep their leading zeros, since they are stored as text: "v1.2.3+01" becomes
// "1.2.3+01".
std::string canonical_version(const ReleaseVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + joined(version.pre_release);
  if (!version.build.empty()) text += "+" + joined(version.build);
  return text;
}

// For 1.10.0 against 1.9.9 the majors tie, then 10 against 9 decides and the patch numbers are not
// looked at.
std::strong_ordering compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (auto order = compare_pre_release(a, b); order != 0) return order;
  return compare_build(a, b);
}

}  // namespace brenlo
