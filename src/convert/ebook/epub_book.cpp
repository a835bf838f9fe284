#include "convert/ebook/epub_book.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>

#include "convert/ebook/ebook_text.h"
#include "lib/text.h"

namespace brenlo {
namespace {

using XmlDocument = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

constexpr std::string_view kContainerPath = "META-INF/container.xml";
constexpr std::string_view kPackageMediaType = "application/oebps-package+xml";

// Lenient about sloppy markup; never loads anything from the network and never expands entities
// declared by the document.
XmlDocument parse_xml(std::string_view xml) {
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  constexpr int kOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return {xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kOptions), xmlFreeDoc};
}

// The element's name without a namespace prefix (a prefix the document forgot to declare stays
// in libxml2's name).
std::string_view local_name(const xmlNode* node) {
  const std::string_view name = reinterpret_cast<const char*>(node->name);
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The text below an element, from text and CDATA nodes only (entity references stay unexpanded).
void collect_text(const xmlNode* node, std::string& out) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
      out += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      collect_text(child, out);
    }
  }
}

std::string element_text(const xmlNode* node) {
  std::string text;
  collect_text(node, text);
  return text;
}

// Depth-first: the first element below `node` (itself included) with the local name.
const xmlNode* find_element(const xmlNode* node, std::string_view name) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (local_name(node) == name) return node;
    if (const xmlNode* found = find_element(node->children, name)) return found;
  }
  return nullptr;
}

template <typename Visit>
void for_each_child_element(const xmlNode* parent, Visit visit) {
  if (parent == nullptr) return;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) visit(child);
  }
}

// Hrefs are URLs: "%20" stands for a space; a fragment or query is not part of the file's path.
std::string href_path(std::string_view href) {
  return percent_decode(href.substr(0, href.find_first_of("#?")));
}

// `relative` joined to the folder `base` with "." and ".." resolved; nullopt for a path that
// climbs out of the archive.
std::optional<std::string> resolve_path(std::string_view base, std::string_view relative) {
  std::vector<std::string_view> parts;
  const std::string joined = relative.starts_with('/') ? std::string(relative.substr(1))
                                                       : std::string(base) + std::string(relative);
  const std::string_view whole = joined;
  for (std::size_t start = 0; start <= whole.size();) {
    const std::size_t end = std::min(whole.find('/', start), whole.size());
    const std::string_view part = whole.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string_view part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

// An entry's text, or nullopt when the archive has no such entry.
Result<std::optional<std::string>> read_entry_text(const zip::ZipArchive& archive, std::string_view name) {
  const auto index = zip::find_zip_entry(archive, name);
  if (!index) return std::optional<std::string>();
  auto data = zip::read_zip_entry(archive, *index, kMaxEpubTextEntryBytes);
  if (!data) return std::unexpected(data.error());
  return std::optional<std::string>(std::move(*data));
}

Result<std::string> package_path(const zip::ZipArchive& archive) {
  auto container = read_entry_text(archive, kContainerPath);
  if (!container) return std::unexpected(container.error());
  if (!*container) return fail(internal_error("缺少 " + std::string(kContainerPath)));
  const XmlDocument document = parse_xml(**container);
  if (!document) return fail(internal_error(std::string(kContainerPath) + " 无法解析"));
  // The first package document, or the first root file of any kind when none says it is one.
  std::string package;
  std::string first;
  for_each_child_element(find_element(xmlDocGetRootElement(document.get()), "rootfiles"), [&](const xmlNode* node) {
    const std::string path = attribute(node, "full-path");
    if (local_name(node) != "rootfile" || path.empty()) return;
    if (package.empty() && attribute(node, "media-type") == kPackageMediaType) package = path;
    if (first.empty()) first = path;
  });
  const std::string first_path = package.empty() ? first : package;
  if (first_path.empty()) return fail(internal_error(std::string(kContainerPath) + " 没有指明包文件"));
  return first_path;
}

void read_metadata(const xmlNode* metadata, EpubBook& book) {
  for_each_child_element(metadata, [&](const xmlNode* node) {
    const std::string_view name = local_name(node);
    if (name != "meta") {
      book.metadata.push_back({std::string(name), element_text(node)});
    } else if (std::string key = attribute(node, "name"); !key.empty()) {
      book.metadata.push_back({std::move(key), attribute(node, "content")});
    } else if (std::string property = attribute(node, "property"); !property.empty()) {
      book.metadata.push_back({std::move(property), element_text(node)});
    }
  });
}

}  // namespace

Result<EpubBook> read_epub_book(const zip::ZipArchive& archive) {
  auto opf_path = package_path(archive);
  if (!opf_path) return std::unexpected(opf_path.error());
  auto opf = read_entry_text(archive, *opf_path);
  if (!opf) return std::unexpected(opf.error());
  if (!*opf) return fail(internal_error("缺少包文件 '" + *opf_path + "'"));
  const XmlDocument document = parse_xml(**opf);
  const xmlNode* package = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (package == nullptr) return fail(internal_error("包文件 '" + *opf_path + "' 无法解析"));

  const std::string folder = opf_path->substr(0, opf_path->rfind('/') + 1);
  EpubBook book;
  read_metadata(find_element(package, "metadata"), book);
  for_each_child_element(find_element(package, "manifest"), [&](const xmlNode* node) {
    if (local_name(node) != "item") return;
    const auto path = resolve_path(folder, href_path(attribute(node, "href")));
    if (path) book.manifest.try_emplace(attribute(node, "id"), EpubResource{*path, attribute(node, "media-type")});
  });
  for_each_child_element(find_element(package, "spine"), [&](const xmlNode* node) {
    if (local_name(node) == "itemref") book.spine.push_back(attribute(node, "idref"));
  });
  return book;
}

const EpubMetadataItem* find_epub_metadata(const std::vector<EpubMetadataItem>& metadata,
                                           std::string_view property) {
  for (const EpubMetadataItem& item : metadata) {
    if (item.property == property) return &item;
  }
  return nullptr;
}

}  // namespace brenlo
