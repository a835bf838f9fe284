/*
 * Turns a workbook into Markdown in sheet order, giving a level-two heading and a table for each
 * readable sheet; a read error goes back unchanged, and unreadable sheets are skipped without a
 * trace.
 */
#include "convert/office/markdown_builder.h"
#include "convert/office/office_formats.h"
#include "convert/sheet/sheet.h"
#include "lib/text.h"

namespace brenlo::office {

OfficeResult<std::string> workbook_to_markdown(const std::string& path, std::string_view extension) {
  auto workbook = sheet::read_workbook(path, extension);
  if (!workbook) return std::unexpected(workbook.error());
  MarkdownBuilder builder;
  for (const sheet::Sheet& sheet : workbook->sheets) {
    if (!sheet.readable) continue;
    builder.raw_block("## " + std::string(trim_unicode(sheet.name)));
    builder.raw_block(markdown_table(sheet::used_range_texts(sheet)));
  }
  return builder.finish();
}

}  // namespace brenlo::office
