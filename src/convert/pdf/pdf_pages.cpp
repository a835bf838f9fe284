#include "convert/pdf/pdf_pages.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "lib/text.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Pages are mostly ASCII, which is copied
// straight into a buffer sized for the worst case (3 bytes per unit).
std::string utf16_to_utf8(const std::vector<unsigned short>& units) {
  std::string out(units.size() * 3, '\0');
  std::size_t size = 0;
  std::string encoded;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit < 0x80) {
      out[size++] = static_cast<char>(unit);
      continue;
    }
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() &&
                      units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    encoded.clear();
    append_utf8(encoded, pair ? 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00) : unit);
    out.replace(size, encoded.size(), encoded);
    size += encoded.size();
  }
  out.resize(size);
  return out;
}

std::string without_crlf(std::string text) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

// The text within the page's bounds, trimmed; empty when the engine cannot give it.
std::string page_text(const PdfEngine& engine, FPDF_PAGE page) {
  const double width = engine.page_width(page);
  const double height = engine.page_height(page);
  FPDF_TEXTPAGE text_page = engine.load_text_page(page);
  if (text_page == nullptr) return {};
  std::vector<unsigned short> units;
  const int needed = engine.bounded_text(text_page, 0, height, width, 0, nullptr, 0);
  if (needed > 0) {
    units.resize(static_cast<std::size_t>(needed));
    const int copied = engine.bounded_text(text_page, 0, height, width, 0, units.data(), needed);
    units.resize(static_cast<std::size_t>(std::max(copied, 0)));
  }
  engine.close_text_page(text_page);
  return std::string(trim_unicode(without_crlf(utf16_to_utf8(units))));
}

std::string load_failure_reason(unsigned long code) {
  switch (code) {
    case FPDF_ERR_FILE: return "文件不存在或无法读取";
    case FPDF_ERR_FORMAT: return "不是 PDF 文件或文件已损坏";
    case FPDF_ERR_PASSWORD: return "文档受密码保护";
    case FPDF_ERR_SECURITY: return "不支持文档的加密方式";
    case FPDF_ERR_PAGE: return "页面内容损坏";
    default: return "PDF 引擎错误（代码 " + std::to_string(code) + "）";
  }
}

std::string page_heading(bool english, int number) {
  return (english ? "## Page " : "## 第 ") + std::to_string(number) + (english ? "" : " 页");
}

// One section per page: its heading, a blank line and its text.
struct PageSections {
  std::vector<std::string> sections;
  bool any_text = false;
};

PageSections read_pages(const PdfEngine& engine, FPDF_DOCUMENT document, bool english) {
  PageSections out;
  const int pages = engine.page_count(document);
  for (int index = 0; index < pages; ++index) {
    std::string text;
    if (FPDF_PAGE page = engine.load_page(document, index)) {
      text = page_text(engine, page);
      engine.close_page(page);
      out.any_text = out.any_text || !text.empty();
    } else {
      text = english ? "[This page could not be read]" : "[此页无法读取]";
    }
    out.sections.push_back(page_heading(english, index + 1) + "\n\n" + text);
  }
  return out;
}

// The sections joined by blank lines, built in one allocation: a large text that grows by
// doubling would be copied and its fresh pages faulted in again at every step.
std::string join_sections(const std::vector<std::string>& sections) {
  std::size_t size = 0;
  for (const std::string& section : sections) size += section.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& section : sections) {
    if (!out.empty()) out += "\n\n";
    out += section;
  }
  return out;
}

// The system's reason when the file cannot be opened for reading, else nothing.
std::optional<std::string> open_failure(const std::string& path) {
  const auto file = open_for_reading(path);
  if (!file) return file.error().message();
  return std::nullopt;
}

}  // namespace

Result<std::string> read_pdf_pages(const PdfEngine& engine, const SourceFile& source, bool english) {
  const std::string& path = source.path;
  if (const auto reason = open_failure(source.read_path)) {
    return fail(internal_error("打开 PDF '" + path + "' 失败：" + *reason));
  }
  FPDF_DOCUMENT document = engine.load_document(source.read_path.c_str(), nullptr);
  if (document == nullptr) {
    return fail(internal_error("打开 PDF '" + path + "' 失败：" + load_failure_reason(engine.last_error())));
  }
  const PageSections pages = read_pages(engine, document, english);
  engine.close_document(document);

  if (!pages.any_text) return fail(internal_error("PDF 中没有可提取的文本（可能是扫描件）"));
  return join_sections(pages.sections);
}

}  // namespace brenlo
