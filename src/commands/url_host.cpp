/*
 * Decides whether an absolute address parses and returns its scheme and host in normal form. The
 * input is tidied, the scheme is split off, and the kind of scheme selects how the authority is
 * cut out and which host parser receives it. Failures travel up as one of the fixed texts below,
 * while an empty host can be a valid result. For special schemes, decoding and IDNA must come
 * before the character and IPv4 tests, so that these judge the final text. Views into the tidied
 * text are passed down, and the entry function keeps that text alive.
 */
#include "commands/url_host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lib/text.h"

namespace brenlo {
namespace {

using Parsed = std::expected<UrlSchemeHost, std::string>;
using HostResult = std::expected<std::string, std::string>;

constexpr const char* kNoBase = "relative URL without a base";
constexpr const char* kEmptyHost = "empty host";
constexpr const char* kBadPort = "invalid port number";
constexpr const char* kBadIpv4 = "invalid IPv4 address";
constexpr const char* kBadIpv6 = "invalid IPv6 address";
constexpr const char* kBadIdna = "invalid international domain name";
constexpr const char* kBadDomainChar = "invalid domain character";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_forbidden_host_char(char c) {
  // The explicit length is needed because the list starts with a NUL, at which a plain C string
  // would end.
  static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return kForbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_char(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

bool is_special(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
         scheme == "wss";
}

// Trims outer C0 controls and spaces, then drops every tab and newline.
std::string preprocess(std::string_view input) {
  // The cast matters where `char` is signed: UTF-8 bytes from 0x80 up would be negative and get
  // trimmed as well.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Keeps empty parts and returns at least one, so callers may use `back()`: "a..b." gives "a", "",
// "b" and "".
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// ---- IPv4 ----

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal; values above 2^32 are
// clamped, which every caller refuses anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // With its prefix removed, "0x" has no digits left and reads as 0. A lone "0" stays decimal, and
  // "08" fails because 8 is no octal digit.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Clamping at each digit keeps a part of any length from overflowing, and 2^33 is still above
    // the highest limit `parse_ipv4` tests, 2^32.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 33);
  }
  return value;
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // "09" is not valid octal but must count as a number here, so that `parse_ipv4` refuses it
  // instead of it passing as a domain.
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

HostResult parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(kBadIpv4);
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(kBadIpv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(kBadIpv4);
  }
  // The last number fills all the bytes the earlier ones leave. In "127.1" two numbers leave three
  // bytes, so the limit is 2^24, and the sum 1 + (127 << 24) prints as 127.0.0.1. A lone "256"
  // becomes 0.0.1.0.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::unexpected(kBadIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ---- IPv6 ----

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// The dotted IPv4 tail of an IPv6 address, written into two pieces from `piece` on.
bool read_ipv6_v4_tail(std::string_view input, std::size_t& pointer, Ipv6Pieces& address, int& piece) {
  // The tail fills two pieces, so the last possible start is index 6; a later one would write past
  // the array.
  if (piece > 6) return false;
  int numbers_seen = 0;
  while (pointer < input.size()) {
    if (numbers_seen > 0) {
      if (input[pointer] != '.' || numbers_seen >= 4) return false;
      ++pointer;
    }
    if (pointer >= input.size() || !is_ascii_digit(input[pointer])) return false;
    int value = -1;
    while (pointer < input.size() && is_ascii_digit(input[pointer])) {
      const int digit = input[pointer] - '0';
      // A value of 0 followed by another digit means a leading zero; -1 marks that no digit has
      // been read yet.
      if (value == 0) return false;  // no leading zeros
      value = value < 0 ? digit : value * 10 + digit;
      if (value > 255) return false;
      ++pointer;
    }
    // Two numbers share a piece, the first ending up in the high byte: 1 and 2 give 0x0102. The
    // piece must be zero beforehand.
    address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

std::optional<Ipv6Pieces> parse_ipv6_pieces(std::string_view input) {
  Ipv6Pieces address{};
  int piece = 0;
  // Index of the piece after "::", or -1 while none was seen; a second "::" is refused.
  int compress = -1;
  std::size_t pointer = 0;
  // Reading past the end yields NUL, which is neither a hexadecimal digit, ':' nor '.', so
  // lookahead needs no bounds test.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pointer = 2;
    // Stepping over one piece makes "::" stand for at least one zero piece.
    compress = ++piece;
  }
  while (pointer < input.size()) {
    // Guards the writes to `address[piece]` below.
    if (piece == 8) return std::nullopt;
    if (input[pointer] == ':') {
      if (compress != -1) return std::nullopt;
      ++pointer;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && hex_digit_value(at(pointer)) >= 0) {
      value = value * 16 + hex_digit_value(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // The digits read as hexadecimal were the first decimal number, so the pointer goes back for
      // the tail reader to take them again.
      pointer -= length;
      if (!read_ipv6_v4_tail(input, pointer, address, piece)) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      // A single colon at the end, as in "1:", has no piece after it.
      if (++pointer >= input.size()) return std::nullopt;
    } else if (pointer < input.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. For
    // "1::2:3", `compress` is 2 and `piece` is 4: index 3 swaps with 7, then 2 with 6, giving
    // 1:0:0:0:0:0:2:3.
    for (int swaps = piece - compress, last = 7; last != 0 && swaps > 0; --last, --swaps) {
      std::swap(address[last], address[compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal pieces, the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const Ipv6Pieces& address) {
  // Starting at length 1 keeps a single zero piece from being shortened, and the strict comparison
  // below keeps the first of equally long runs.
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // After an earlier piece one colon is already written, so one more completes the "::"; at
      // the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // Running at least once makes a zero piece print as "0".
    for (unsigned v = address[i]; piece.empty() || v != 0; v >>= 4) piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

HostResult parse_bracketed_ipv6(std::string_view input) {
  if (input.size() < 2 || input.back() != ']') return std::unexpected(kBadIpv6);
  const auto pieces = parse_ipv6_pieces(input.substr(1, input.size() - 2));
  if (!pieces) return std::unexpected(kBadIpv6);
  return serialize_ipv6(*pieces);
}

// ---- domains ----

// UTS #46 ToASCII with the standard's options: no hyphen checks, no DNS length checks, no STD3
// rules, bidi and joiner checks on, non-transitional processing.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const auto labels = split_dots(domain);
  // Such labels hold encoded Unicode that has to be checked, so even an all-ASCII domain with one
  // goes through ICU.
  const bool has_ace_label = std::ranges::any_of(labels, [](std::string_view label) {
    return label.size() >= 4 && ascii_lower(label.substr(0, 4)) == "xn--";
  });
  if (is_ascii(domain) && !has_ace_label) return ascii_lower(domain);

  // Opened once on first use and kept for the life of the process. If opening fails, domains that
  // need ICU are refused.
  static UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  }();
  if (idna == nullptr) return std::nullopt;
  // ICU reports these length and hyphen errors regardless of the options, so they are masked out
  // to match the rules above.
  constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
  // A result that does not fit the buffer is an ICU failure and is refused, as is a domain that
  // maps to nothing.
  if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

HostResult parse_special_host(std::string_view input) {
  if (input.starts_with('[')) return parse_bracketed_ipv6(input);
  // Escapes that decode to invalid UTF-8 stay as they are; their "%" then fails the check below.
  const std::string domain = percent_decode_text(input);
  const auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::unexpected(kBadIdna);
  // Testing the decoded text catches hidden delimiters: "a%2Fb" becomes "a/b" and is refused.
  if (std::ranges::any_of(*ascii, is_forbidden_domain_char)) return std::unexpected(kBadDomainChar);
  // From here a host ending in a number is an IPv4 address or an error, with no way back to a
  // domain.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return *ascii;
}

HostResult parse_opaque_host(std::string_view input) {
  if (input.starts_with('[')) return parse_bracketed_ipv6(input);
  if (std::ranges::any_of(input, is_forbidden_host_char)) return std::unexpected(kBadDomainChar);
  return std::string(input);
}

// ---- authority ----

std::optional<std::string> check_port(std::string_view port) {
  if (!std::ranges::all_of(port, is_ascii_digit)) return kBadPort;
  const std::size_t first = port.find_first_not_of('0');
  // Leading zeros do not count towards the length, so "00080" is fine. At most five digits reach
  // `std::stoul`, which therefore cannot go out of range.
  if (first != std::string_view::npos && (port.size() - first > 5 || std::stoul(std::string(port.substr(first))) > 65535)) {
    return kBadPort;
  }
  return std::nullopt;
}

// The host of an authority ("user:pass@host:port"), parsed for a special or an opaque host.
HostResult parse_authority(std::string_view authority, bool special) {
  // The last "@" ends the user info, so the host of "a@b@c" is "c".
  const std::size_t at_sign = authority.rfind('@');
  const std::string_view host_port = at_sign == std::string_view::npos ? authority : authority.substr(at_sign + 1);
  if (at_sign != std::string_view::npos && host_port.empty()) return std::unexpected(kEmptyHost);
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0, depth = 0; i < host_port.size(); ++i) {
    // Colons inside brackets belong to an IPv6 address: in "[::1]:80" the last one starts the
    // port.
    if (host_port[i] == '[') depth = 1;
    if (host_port[i] == ']') depth = 0;
    if (host_port[i] == ':' && depth == 0) {
      colon = i;
      break;
    }
  }
  const std::string_view host = host_port.substr(0, colon);
  if (host.empty() && (special || colon != std::string_view::npos)) return std::unexpected(kEmptyHost);
  if (colon != std::string_view::npos) {
    if (auto bad = check_port(host_port.substr(colon + 1))) return std::unexpected(*bad);
  }
  if (host.empty()) return std::string();
  return special ? parse_special_host(host) : parse_opaque_host(host);
}

bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

std::string_view authority_of(std::string_view rest, bool special) {
  // A backslash ends the authority for special schemes alone. When no delimiter is found, `substr`
  // takes the whole rest.
  const std::size_t end = rest.find_first_of(special ? "/\\?#" : "/?#");
  return rest.substr(0, end);
}

// "file:" addresses: an optional host after two slashes; a drive letter there is part of the path.
HostResult parse_file_host(std::string_view rest) {
  if (rest.size() < 2 || !is_slash(rest[0], true) || !is_slash(rest[1], true)) return std::string();
  const std::string_view host = authority_of(rest.substr(2), true);
  const bool drive_letter = host.size() == 2 && is_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
  if (host.empty() || drive_letter) return std::string();
  auto parsed = parse_special_host(host);
  if (parsed && *parsed == "localhost") return std::string();
  return parsed;
}

}  // namespace

std::expected<UrlSchemeHost, std::string> parse_url_scheme_host(std::string_view input) {
  const std::string text = preprocess(input);
  if (text.empty() || !is_alpha(text[0])) return std::unexpected(kNoBase);
  // Finds the end of the scheme: the first character that cannot belong to one must be the colon,
  // so "http//a" is refused.
  const std::size_t colon = text.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
  if (colon == std::string::npos || text[colon] != ':') return std::unexpected(kNoBase);
  UrlSchemeHost url{ascii_lower(std::string_view(text).substr(0, colon)), {}};
  std::string_view rest = std::string_view(text).substr(colon + 1);

  // Starts as a success with an empty string, which is what "mailto:a@b" ends with, as no branch
  // below applies.
  HostResult host;
  // Must be tested before `is_special`, which is true for "file" too.
  if (url.scheme == "file") {
    host = parse_file_host(rest);
  } else if (is_special(url.scheme)) {
    while (!rest.empty() && is_slash(rest.front(), true)) rest.remove_prefix(1);
    host = parse_authority(authority_of(rest, true), true);
  } else if (rest.starts_with("//")) {
    host = parse_authority(authority_of(rest.substr(2), false), false);
  }
  if (!host) return std::unexpected(host.error());
  url.host = std::move(*host);
  return url;
}

}  // namespace brenlo
