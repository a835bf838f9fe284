/*
 * Finds the relationship part that belongs to a package part and maps each internal relationship
 * id to an archive path. The rels path is built from the part's folder and file name, and that
 * same folder is the base against which relative targets are resolved.
 */
#include "convert/sheet/ooxml_package.h"

#include <vector>

#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"

namespace brenlo::office {
namespace {

// `target` against the folder `base` ("xl/"), "." and ".." resolved; an absolute target is taken
// from the archive's root.
std::string resolve_target(std::string_view base, std::string_view target) {
  // With base "xl/", "worksheets/sheet1.bin" gives "xl/worksheets/sheet1.bin", "../a.xml" gives
  // "a.xml" and "/xl/b.bin" gives "xl/b.bin".
  std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : std::string(base) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t end = std::min(joined.find('/', start), joined.size());
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped, so the result cannot climb out of the archive.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

}  // namespace

OfficeResult<std::unordered_map<std::string, std::string>> read_relationships(const zip::ZipArchive& archive,
                                                                             std::string_view part_path) {
  const auto slash = part_path.rfind('/');
  // The folder keeps its trailing slash, and is empty for a part at the root, so it can be put in
  // front of a name as it is.
  const std::string folder(slash == std::string_view::npos ? std::string_view() : part_path.substr(0, slash + 1));
  const std::string file(slash == std::string_view::npos ? part_path : part_path.substr(slash + 1));
  auto rels = read_named_entry(archive, folder + "_rels/" + file + ".rels");
  if (!rels) return std::unexpected(rels.error());
  std::unordered_map<std::string, std::string> targets;
  if (!*rels) return targets;
  auto walked = walk_xml(**rels, [&](const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start || event.name != "Relationship") return;
    if (xml_attribute(event, "TargetMode") == "External") return;
    // emplace keeps the first target when an id occurs twice.
    targets.emplace(xml_attribute(event, "Id"), resolve_target(folder, xml_attribute(event, "Target")));
  });
  if (!walked) return std::unexpected(walked.error());
  return targets;
}

}  // namespace brenlo::office
