// The structure of an EPUB inside its ZIP archive: META-INF/container.xml names the package
// document (OPF), whose metadata, manifest and spine this reads. Contents are read later, by
// the caller, through the archive.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/zip/zip_archive.h"
#include "lib/app_error.h"

namespace brenlo {

// One metadata element of the package: Dublin Core elements by their local name ("title",
// "creator", "language", "publisher"...), <meta name=... content=...> by its name, <meta
// property=...> by its property.
struct EpubMetadataItem {
  std::string property;
  std::string value;
};

struct EpubResource {
  std::string path;  // inside the archive, resolved against the package document's folder
  std::string media_type;
};

struct EpubBook {
  std::vector<EpubMetadataItem> metadata;  // in document order
  std::unordered_map<std::string, EpubResource> manifest;  // by item id
  std::vector<std::string> spine;  // item ids in reading order
};

// Reads the container and the package document, each at most 16 MiB. The error text says what
// is missing or broken.
Result<EpubBook> read_epub_book(const zip::ZipArchive& archive);

// The first item whose property equals `property`, or null.
const EpubMetadataItem* find_epub_metadata(const std::vector<EpubMetadataItem>& metadata,
                                           std::string_view property);

}  // namespace brenlo
