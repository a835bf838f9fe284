#include <algorithm>

#include "convert/ebook/ebook.h"
#include "convert/ebook/ebook_text.h"
#include "convert/ebook/epub_book.h"
#include "convert/html/html_to_text.h"
#include "convert/zip/zip_entry_name.h"
#include "lib/text.h"

namespace brenlo {
namespace {

constexpr std::size_t kChapterLabelChars = 240;

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20); }

bool is_text_entry_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return false;
  const std::string extension = ascii_lower(name.substr(dot + 1));
  return extension == "xhtml" || extension == "html" || extension == "htm" || extension == "xml";
}

Result<zip::ZipArchive> open_epub_archive(const SourceFile& file) {
  auto source = zip::open_zip_file(file.read_path);
  if (!source) return fail(internal_error("无法打开 EPUB '" + file.path + "'：" + source.error().message));
  auto end = zip::read_zip_end(*source);
  if (!end) return fail(internal_error("EPUB 容器无效：" + end.error().message));
  if (end->entry_count > kMaxEpubEntries) {
    return fail(invalid_argument("EPUB 归档条目过多（" + std::to_string(end->entry_count) + " > " +
                                 std::to_string(kMaxEpubEntries) + "）"));
  }
  auto archive = zip::read_zip_directory(std::move(*source), *end);
  if (!archive) return fail(internal_error("EPUB 容器无效：" + archive.error().message));
  return archive;
}

// Every entry against the limits, on the headers alone. Decoding later holds each entry to the
// size checked here, so the limits also bound what is produced.
Result<void> check_entries(const zip::ZipArchive& archive) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    if (auto checked = zip::check_zip_entry(archive, i); !checked) {
      return fail(internal_error("无法检查 EPUB 条目 " + std::to_string(i) + "：" + checked.error().message));
    }
    const zip::ZipEntry& entry = archive.entries[i];
    if (!zip::is_safe_zip_entry_name(entry.name)) {
      return fail(invalid_argument("EPUB 含有不安全的条目路径：" + entry.name));
    }
    if (is_text_entry_name(entry.name) && entry.uncompressed_size > kMaxEpubTextEntryBytes) {
      return fail(invalid_argument("EPUB 文本条目 '" + entry.name + "' 超过 " + megabytes(kMaxEpubTextEntryBytes) +
                                   " MB 上限"));
    }
    if (entry.uncompressed_size > kMaxEpubTotalBytes - total) {  // total never exceeds the limit
      return fail(invalid_argument("EPUB 解压后体积超过 " + megabytes(kMaxEpubTotalBytes) + " MB 上限"));
    }
    total += entry.uncompressed_size;
    if (entry.uncompressed_size > kEpubRatioMinimumBytes && entry.compressed_size != 0 &&
        entry.uncompressed_size / entry.compressed_size > kMaxEpubRatio) {
      return fail(invalid_argument("EPUB 条目压缩比异常：" + entry.name));
    }
  }
  return {};
}

std::optional<std::string> metadata_value(const EpubBook& book, std::string_view property) {
  const EpubMetadataItem* item = find_epub_metadata(book.metadata, property);
  return item ? non_blank(item->value) : std::nullopt;
}

// Appends the section of spine position `index` when it yields text; true when it did.
Result<bool> append_chapter(const std::string& path, const zip::ZipArchive& archive, const EpubBook& book,
                            std::size_t index, std::string& output) {
  const std::size_t number = index + 1;
  const auto resource = book.manifest.find(book.spine[index]);
  if (resource == book.manifest.end()) return false;
  const auto entry = zip::find_zip_entry(archive, resource->second.path);
  const std::string& media_type = resource->second.media_type;
  if (!entry || (media_type.find("html") == std::string::npos && media_type.find("xml") == std::string::npos)) {
    return false;
  }
  if (archive.entries[*entry].uncompressed_size > kMaxEpubTextEntryBytes) {
    return fail(invalid_argument("EPUB 第 " + std::to_string(number) + " 章超过 " +
                                 megabytes(kMaxEpubTextEntryBytes) + " MB 上限"));
  }
  auto content = zip::read_zip_entry(archive, *entry, kMaxEpubTextEntryBytes);
  if (!content) return fail(internal_error("解析 EPUB '" + path + "' 失败：" + content.error().message));
  auto html = html_to_text(*content);
  if (!html) return std::unexpected(html.error());
  const std::string_view text = trim_unicode(*html);
  if (text.empty()) return false;
  const std::string& resource_path = resource->second.path;
  const std::string label = is_valid_utf8(resource_path) && !resource_path.empty()
                                ? resource_path
                                : "chapter-" + std::to_string(number);
  const std::string section = "\n\n## Chapter " + std::to_string(number) + " · " +
                              normalize_inline_text(label, kChapterLabelChars) + "\n\n" + std::string(text);
  if (auto appended = append_capped(output, section); !appended) return std::unexpected(appended.error());
  return true;
}

}  // namespace

Result<ConvertedDocument> epub_to_text(const SourceFile& source) {
  const std::string& path = source.path;
  if (auto checked = check_ebook_file(source); !checked) return std::unexpected(checked.error());
  auto archive = open_epub_archive(source);
  if (!archive) return std::unexpected(archive.error());
  if (auto checked = check_entries(*archive); !checked) return std::unexpected(checked.error());
  auto book = read_epub_book(*archive);
  if (!book) return fail(internal_error("解析 EPUB '" + path + "' 失败：" + book.error().message));

  BookHeader header;
  header.title = metadata_value(*book, "title").value_or(ebook_title_fallback(path));
  header.author = metadata_value(*book, "creator");
  header.language = metadata_value(*book, "language");
  header.publisher = metadata_value(*book, "publisher");
  header.format = "EPUB";
  std::string output = ebook_header(header);

  const auto no_text = [] { return fail(internal_error("EPUB 中没有可提取的章节正文")); };
  if (book->spine.empty()) return no_text();
  bool any_chapter = false;
  const std::size_t chapters = std::min<std::size_t>(book->spine.size(), kMaxEpubEntries);
  for (std::size_t i = 0; i < chapters; ++i) {
    auto appended = append_chapter(path, *archive, *book, i, output);
    if (!appended) return std::unexpected(appended.error());
    any_chapter = any_chapter || *appended;
  }
  if (!any_chapter) return no_text();
  return ConvertedDocument{std::move(output), std::string(kEpubParserId)};
}

}  // namespace brenlo
