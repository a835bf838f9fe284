/*
 * Works out which remote project a search runs on, where its index lives on disk and which files
 * it holds. resolve_remote_search_target builds the target from the saved config, and the listing,
 * stamp and folder calls then take it. Its name and project id give the index folder;
 * list_remote_files_blocking fills its listing cache and its stamps, each under a mutex of its
 * own. Modification times in a listing come as digits or as a date and are brought to nanoseconds
 * since 1970 for the stamps.
 */
#include "search/backend/remote_target.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

#include "config/app_config.h"
#include "lib/text.h"
#include "lib/timestamp.h"
#include "platform/folders.h"
#include "remote/remote_files.h"
#include "search/shard/shard_format.h"

namespace brenlo::search {
namespace {

constexpr std::size_t kSegmentChars = 48;
constexpr std::uint64_t kNanosPerSecond = 1000000000;

// Letters of any script count, and so do number signs that are not decimal digits, such as "²" or
// "½".
bool is_unicode_alphanumeric(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
  }
}

// The name becomes part of the index folder's path, so renaming the repository leads to another
// folder. No active id, an unknown id and a blank name all give "unnamed".
std::string active_repository_name(const AppConfig& config) {
  if (!config.active_repository_id) return "unnamed";
  for (const Repository& repository : config.repositories) {
    if (repository.id != *config.active_repository_id) continue;
    const std::string_view name = trim_unicode(repository.name);
    return name.empty() ? "unnamed" : std::string(name);
  }
  return "unnamed";
}

bool all_ascii_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A whole field of digits (a leading sign allowed only when `sign`), or nothing.
std::optional<std::int64_t> read_number(std::string_view field, bool sign) {
  if (!sign && !all_ascii_digits(field)) return std::nullopt;
  // std::from_chars takes a leading "-" but not a "+", so the plus is dropped first. An empty
  // field gets this far and is refused by from_chars.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// Seconds into the day of "hh?mm?ss", or 0 when a field is not two digits.
std::int64_t time_of_day(std::string_view rest) {
  if (rest.size() < 8) return 0;
  std::int64_t seconds = 0;
  // Fields start at 0, 3 and 6, and the characters between them are not looked at. "01:02:03" runs
  // through 1, then 62, then 3723.
  for (const std::size_t at : {0u, 3u, 6u}) {
    const std::string_view field = rest.substr(at, 2);
    if (!all_ascii_digits(field)) return 0;
    seconds = seconds * 60 + (field[0] - '0') * 10 + (field[1] - '0');
  }
  return seconds;
}

std::optional<std::uint64_t> read_listing_date(std::string_view text) {
  // The length test comes first: it keeps the indexing here and the substr(10) below within the
  // text. "1970-01-02 01:00:00" gives 86400 + 3600 = 90000 seconds, answered as 90000000000000.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = read_number(text.substr(0, 4), true);
  const auto month = read_number(text.substr(5, 2), false);
  const auto day = read_number(text.substr(8, 2), false);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  const std::int64_t seconds = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
                               time_of_day(skip_date_time_separator(text.substr(10)));
  if (seconds < 0) return std::nullopt;
  const auto whole = static_cast<std::uint64_t>(seconds);
  // 64 bits hold nanoseconds up to 18446744073 seconds, in the year 2554; a later date is held at
  // the maximum instead of wrapping round to an early one.
  if (whole > std::numeric_limits<std::uint64_t>::max() / kNanosPerSecond) return std::numeric_limits<std::uint64_t>::max();
  return whole * kNanosPerSecond;
}

}  // namespace

Result<std::unique_ptr<RemoteSearchTarget>> resolve_remote_search_target() {
  const AppConfig config = load_app_config();
  auto project_id = require_remote_config(config);
  if (!project_id) return fail(project_id.error());
  auto target = std::make_unique<RemoteSearchTarget>();
  target->project_id = std::move(*project_id);
  target->name = active_repository_name(config);
  return target;
}

std::string sanitize_path_segment(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  std::string cleaned;
  std::size_t pos = 0;
  // The limit counts code points, not bytes, so a multi-byte character is kept whole or left out.
  for (std::size_t chars = 0; pos < trimmed.size() && chars < kSegmentChars; ++chars) {
    const DecodedChar decoded = decode_utf8_at(trimmed, pos);
    const char32_t cp = decoded.code_point;
    if (cp == U'-' || is_unicode_alphanumeric(cp)) cleaned.append(trimmed.substr(pos, decoded.length));
    else cleaned.push_back('_');
    pos += decoded.length;
  }
  if (cleaned.empty()) cleaned = "unnamed";
  char hash[16];
  // The hash covers the text as given, before trimming and replacing, so "a/b" and "a_b", which
  // both clean to "a_b", normally still get different folders. A change to the hash or the
  // cleaning would leave existing index folders unfound.
  std::snprintf(hash, sizeof hash, "-%08x", static_cast<unsigned>(fnv1a64(text) & 0xffffffffu));
  return cleaned + hash;
}

// Creates the project folder but not the ".cache" inside it. Nothing is answered when there is no
// data folder or it cannot be created.
std::optional<LocalCacheDirs> online_index_dir(const RemoteSearchTarget& target) {
  const std::optional<std::filesystem::path> data = app_data_dir();
  if (!data) return std::nullopt;
  const std::filesystem::path folder =
      *data / "brenlo-remote" / sanitize_path_segment(target.name) / sanitize_path_segment(target.project_id);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  return LocalCacheDirs{folder / ".cache", folder.string()};
}

Result<std::vector<IndexFileRecord>> list_remote_files_blocking(RemoteSearchTarget& target, SearchScope scope) {
  {
    // Held only for the lookup and the copy, not during the request below; two threads that find
    // no fresh entry may therefore both ask the service, and the later answer stays.
    std::lock_guard lock(target.listing_mutex);
    const auto found = target.listing_cache.find(scope);
    if (found != target.listing_cache.end() &&
        std::chrono::steady_clock::now() - found->second.taken < kListingReuseTime) {
      return found->second.records;
    }
  }
  const ExtensionList extensions =
      scope == SearchScope::Mindmap ? ExtensionList(kMindmapExtensions) : ExtensionList(kMarkdownExtensions);
  auto entries = list_project_files(load_app_config(), target.project_id, std::nullopt, true, std::nullopt, extensions);
  // A failed listing returns here, leaving the cached listing and the stamps as they were.
  if (!entries) return fail(entries.error());

  std::vector<IndexFileRecord> records;
  std::unordered_map<std::string, EntryStamp> stamps;
  records.reserve(entries->size());
  for (RemoteFileEntry& entry : *entries) {
    // The stamp is taken first because the next line moves the path out of the entry. A missing or
    // unreadable time is passed on as no time, and the file is still listed.
    stamps[entry.path] = EntryStamp{entry.size, read_listing_time(entry.modified_at.value_or(""))};
    records.push_back({std::move(entry.name), std::move(entry.path), std::move(entry.relative_path)});
  }
  {
    std::lock_guard lock(target.stamps_mutex);
    target.listing_stamps = std::move(stamps);
  }
  std::lock_guard lock(target.listing_mutex);
  target.listing_cache[scope] = {std::chrono::steady_clock::now(), records};
  return records;
}

// Answers a copy, so the result stays valid when another listing replaces the map.
std::optional<EntryStamp> lookup_listing_stamp(RemoteSearchTarget& target, const std::string& path) {
  std::lock_guard lock(target.stamps_mutex);
  const auto found = target.listing_stamps.find(path);
  if (found == target.listing_stamps.end()) return std::nullopt;
  return found->second;
}

std::string_view skip_date_time_separator(std::string_view text) {
  if (text.starts_with('T') || text.starts_with(' ')) text.remove_prefix(1);
  return text;
}

std::optional<std::uint64_t> read_listing_time(std::string_view text) {
  text = trim_unicode(text);
  if (text.empty()) return std::nullopt;
  if (!all_ascii_digits(text)) return read_listing_date(text);
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The size of the number decides its unit: 1700000000 is read as seconds and 1700000000000 as
  // milliseconds, and both give 1700000000000000000. From 10000000000000 up it is taken as
  // nanoseconds already. Neither product can overflow, since both stay below 10^19 and 64 bits
  // reach about 1.8 × 10^19.
  if (n < 10000000000ull) return n * kNanosPerSecond;
  if (n < 10000000000000ull) return n * 1000000;
  return n;
}

}  // namespace brenlo::search
