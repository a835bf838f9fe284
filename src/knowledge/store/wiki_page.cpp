/*
 * Converts wiki pages between file text and WikiPage. Reading cuts the text at the two fences and
 * feeds the front matter line by line to a reader that remembers the open list, so an item line
 * belongs to the list key before it. Writing emits a form this reader understands, and unquoting
 * undoes the backslash and quote escapes. Both directions rely on the same fence and item prefix,
 * so a change to either must keep existing pages readable.
 */
#include "knowledge/store/wiki_page.h"

#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::string_view kFence = "---";
constexpr std::string_view kItemPrefix = "  - ";

// The trimmed view points into `text`, so the pointer distance is the length of the leading white
// space: 2 for "  ab ". Blank text returns early because an empty result need not point into it.
std::string_view trim_leading(std::string_view text) {
  const std::string_view kept = trim_unicode(text);
  return kept.empty() ? std::string_view() : text.substr(static_cast<std::size_t>(kept.data() - text.data()));
}

std::string_view trim_trailing(std::string_view text) {
  const std::string_view kept = trim_unicode(text);
  return kept.empty() ? std::string_view()
                      : text.substr(0, static_cast<std::size_t>(kept.data() - text.data()) + kept.size());
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so doubling a backslash does not match its own
  // output and loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The front-matter reader's state: the page so far and the list that item lines append to.
struct FrontMatterReader {
  WikiPage page;
  // Points into this object's own `page`, so the reader must not be copied or moved while lines
  // are being read.
  std::vector<std::string>* open_list = nullptr;

  void read_line(std::string_view line) {
    // Tested before the colon search, so an item such as "a: b" stays an item. With no list open,
    // the item is dropped.
    if (line.starts_with(kItemPrefix)) {
      if (open_list != nullptr) open_list->push_back(unquote_yaml_string(line.substr(kItemPrefix.size())));
      return;
    }
    const std::size_t colon = line.find(':');
    // Any line that is not an item closes the list, even an unknown key, whose items must not land
    // in the previous list.
    open_list = nullptr;
    if (colon == std::string_view::npos) return;
    const std::string_view key = trim_unicode(line.substr(0, colon));
    if (std::vector<std::string>* list = list_named(key)) {
      open_list = list;  // items follow on their own lines; the rest of this one is ignored
    } else if (std::string* field = field_named(key)) {
      *field = unquote_yaml_string(line.substr(colon + 1));
    }
  }

  std::string* field_named(std::string_view key) {
    if (key == "title") return &page.title;
    if (key == "type") return &page.page_type;
    if (key == "summary") return &page.summary;
    if (key == "content_hash") return &page.content_hash;
    if (key == "updated_at") return &page.updated_at;
    return nullptr;
  }

  std::vector<std::string>* list_named(std::string_view key) {
    if (key == "source_refs") return &page.source_refs;
    if (key == "topics") return &page.topics;
    if (key == "links") return &page.links;
    return nullptr;
  }
};

void append_quoted_line(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append(": \"").append(escape_yaml_string(value)).append("\"\n");
}

void append_list(std::string& out, std::string_view key, const std::vector<std::string>& items) {
  out.append(key).append(":\n");
  for (const std::string& item : items)
    out.append(kItemPrefix).append("\"").append(escape_yaml_string(item)).append("\"\n");
}

}  // namespace

std::optional<WikiPage> parse_wiki_page(std::string_view text) {
  const std::string_view start = trim_leading(text);
  if (!start.starts_with(kFence)) return std::nullopt;
  const std::string_view rest = start.substr(kFence.size());
  const std::size_t close = rest.find("\n---");
  if (close == std::string_view::npos) return std::nullopt;

  FrontMatterReader reader;
  std::string_view front_matter = rest.substr(0, close);
  while (true) {
    const std::size_t end = front_matter.find('\n');
    // Only the end is trimmed: this removes the "\r" of a CRLF file but keeps the two leading
    // spaces that mark an item.
    reader.read_line(trim_trailing(front_matter.substr(0, end)));
    if (end == std::string_view::npos) break;
    front_matter.remove_prefix(end + 1);
  }
  if (reader.page.title.empty()) return std::nullopt;
  reader.page.body = std::string(trim_leading(rest.substr(close + 4)));
  return std::move(reader.page);
}

std::string format_wiki_page(const WikiPage& page) {
  std::string out;
  out.append(kFence).append("\n");
  append_quoted_line(out, "title", page.title);
  out.append("type: ").append(page.page_type).append("\n");
  append_quoted_line(out, "summary", page.summary);
  append_list(out, "source_refs", page.source_refs);
  append_list(out, "topics", page.topics);
  append_list(out, "links", page.links);
  out.append("content_hash: \"").append(page.content_hash).append("\"\n");
  append_quoted_line(out, "updated_at", page.updated_at);
  out.append(kFence).append("\n\n");
  out.append(trim_unicode(page.body)).append("\n");
  return out;
}

std::string unquote_yaml_string(std::string_view value) {
  const std::string_view trimmed = trim_unicode(value);
  // The length test keeps a lone quote, which both starts and ends with one, from making size() -
  // 2 wrap around.
  if (trimmed.size() < 2 || !trimmed.starts_with('"') || !trimmed.ends_with('"')) return std::string(trimmed);
  std::string inner(trimmed.substr(1, trimmed.size() - 2));
  replace_all(inner, "\\\"", "\"");
  replace_all(inner, "\\\\", "\\");
  return inner;
}

std::string escape_yaml_string(std::string_view value) {
  std::string escaped(value);
  // Backslashes go first; otherwise those added before quotes would be doubled too. The value a"b
  // becomes a\"b.
  replace_all(escaped, "\\", "\\\\");
  replace_all(escaped, "\"", "\\\"");
  replace_all(escaped, "\n", " ");
  return escaped;
}

}  // namespace brenlo
