/*
 * Recovers body text from an office ZIP container without a real document parser. The extension
 * selects an entry name prefix, and each matching entry is read, stripped of markup, reduced to
 * its nonblank lines and appended as a numbered section. A container that yields no text at all
 * ends in an error, not in an empty result.
 */
#include "convert/office/zip_fallback.h"

#include "convert/office/office_zip.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// Every "<" opens a tag and every ">" closes one and becomes a line break; text inside tags goes.
std::string strip_markup(std::string_view xml) {
  std::string out;
  out.reserve(xml.size() / 2);
  bool in_tag = false;
  for (const char c : xml) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
      // The break keeps neighbouring elements apart: "<t>a</t><t>b</t>" gives "a" and "b" on
      // separate lines. The surplus blank lines are dropped later by joined_lines.
      out += '\n';
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

std::string joined_lines(std::string_view text) {
  std::string out;
  for (const std::string& line : collect_nonblank_lines(text)) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return std::string(trim_unicode(out));
}

}  // namespace

std::string_view zip_fallback_prefix(std::string_view extension) {
  if (extension == "docx") return "word/document.xml";
  if (extension == "pptx") return "ppt/slides/slide";
  if (extension == "odt" || extension == "odp") return "content.xml";
  return {};
}

std::vector<std::string> collect_nonblank_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    // std::min turns npos into the text size, so end + 1 cannot wrap and the loop ends. For "a\nb"
    // the ends are 1 and 3, and start goes 0, 2, 4.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim_unicode(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

Result<std::string> zip_fallback_text(const SourceFile& source, std::string_view extension, bool english) {
  const std::string_view prefix = zip_fallback_prefix(extension);
  const std::string& path = source.path;
  auto file = zip::open_zip_file(source.read_path);
  if (!file) return fail(internal_error("打开 '" + path + "' 失败：" + file.error().message));
  auto archive = office::read_office_zip(std::move(*file));
  if (!archive) {
    if (archive.error().kind == office::FailureKind::LimitExceeded) return fail(office::limit_error(archive.error()));
    return fail(internal_error("'" + path + "' 不是有效的 ZIP 容器：" + archive.error().detail));
  }
  std::string out;
  int kept = 0;
  for (std::size_t i = 0; i < archive->entries.size(); ++i) {
    // Runs before the prefix filter, so a bad entry fails the whole call even when its text is not
    // wanted.
    if (auto checked = zip::check_zip_entry(*archive, i); !checked) {
      return fail(internal_error("读取 ZIP 条目失败：" + checked.error().message));
    }
    // The empty test is needed because starts_with("") matches every name; an unsupported
    // extension must keep nothing and reach the error below.
    if (prefix.empty() || !archive->entries[i].name.starts_with(prefix)) continue;
    auto data = office::read_office_entry(*archive, i);
    if (!data || !is_valid_utf8(*data)) continue;
    const std::string text = joined_lines(strip_markup(*data));
    if (text.empty()) continue;
    out += "\n\n";
    out += english ? "## Section " : "## 第 ";
    // Counts the sections kept, not the entries seen, so skipped or empty parts leave no gap in
    // the numbering.
    out += std::to_string(++kept);
    out += english ? "" : " 节";
    out += "\n\n" + text;
  }
  if (trim_unicode(out).empty()) return fail(internal_error("." + std::string(extension) + " 的 ZIP 兜底解析没有取到正文"));
  // Drops the "\n\n" that opens the first section. The check above leaves text in out, so the
  // search finds a position and substr cannot throw.
  return out.substr(out.find_first_not_of(" \t\r\n"));
}

}  // namespace brenlo
