// Office fixtures for the conversion tests: realistic samples written at test time by the python
// script in tests/fixtures/office (Debian's python3-docx, -openpyxl and -odf), small packages
// assembled here, and an OLE compound file written through libgsf.
#pragma once

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "documents/office_doc_samples.h"
#include "documents/office_ppt_samples.h"
#include "support/zip_writer.h"

namespace brenlo::testing {

// Runs the sample script into `folder`; false when it failed.
inline bool make_office_samples(const std::filesystem::path& folder, const std::string& extra = "") {
  // The script path and `folder` reach the shell in single quotes, so they may hold spaces but no
  // single quote of their own. `extra` is appended unquoted, which lets it carry several
  // arguments, or none when it is empty.
  const auto script = std::filesystem::path(BRENLO_SOURCE_DIR) / "tests/fixtures/office/make_samples.py";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + folder.string() + "' " + extra;
  // std::system returns the shell's status, so zero means the script ran through to a successful
  // exit. A missing interpreter or an uncaught Python exception gives a nonzero status and so
  // false.
  return std::system(command.c_str()) == 0;
}

// A ZIP package of deflated parts.
inline std::string office_package(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<RawZipEntry> entries;
  for (const auto& [name, content] : parts) entries.push_back(deflated_entry(name, content));
  return build_zip(entries);
}

// A compound file with the given top-level streams.
inline void write_compound_file(const std::filesystem::path& path,
                                const std::vector<std::pair<std::string, std::string>>& streams) {
  gsf_init();
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  for (const auto& [name, bytes] : streams) {
    // FALSE makes the child a stream; TRUE would make it a storage, the compound file's kind of
    // directory.
    GsfOutput* stream = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    // The size is passed explicitly because the fixture streams are full of NUL bytes.
    gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    // A child is closed before the next one is opened and before the compound file itself, whose
    // closing writes the directory and allocation tables that make the streams findable.
    gsf_output_close(stream);
    g_object_unref(stream);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);  // closing the compound file closed its sink
  // The compound file held a reference of its own to the sink, so the one from
  // gsf_output_stdio_new is still to be released here.
  g_object_unref(sink);
}

// An XLSB workbook of one sheet: a shared string, a real, an inline string, an RK integer, a
// boolean and an error.
inline std::string sample_xlsb() {
  // A record is its type, its data size and the data. Type and size are written seven bits at a
  // time, low bits first, with the high bit set while more follow: type 156 becomes 0x9C 0x01. The
  // loops write before they test, so zero still takes one byte.
  const auto record = [](unsigned type, const std::string& data) {
    std::string out;
    for (unsigned value = type;; value >>= 7) {
      out += char((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
      if (value <= 0x7F) break;
    }
    for (std::size_t value = data.size();; value >>= 7) {
      out += char((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
      if (value <= 0x7F) break;
    }
    return out + data;
  };
  const auto le = [](std::uint64_t value, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
  };
  // The length prefix counts UTF-16 code units, not bytes: "rId1" gives a count of 4 and then 8
  // bytes.
  const auto wide = [&](const std::u16string& text) {
    std::string out = le(text.size(), 4);
    for (const char16_t c : text) out += le(c, 2);
    return out;
  };
  // A cell names its column but not its row. It belongs to the last row record before it, so the
  // order of records in the sheet matters.
  const auto cell = [&](unsigned type, int column, const std::string& value) {
    return record(type, le(column, 4) + le(0, 4) + value);
  };
  // Type 0 opens a row: row 0 gets two cells, row 1 four. The shared string cell holds index 0
  // into sharedStrings.bin. The RK value is (12 << 2) | 2 = 50, where bit 1 marks an integer and
  // the upper 30 bits hold it, so it reads as 12.
  const std::string sheet = record(0, le(0, 4) + std::string(13, '\0')) + cell(7, 0, le(0, 4)) +
                            cell(5, 1, le(std::bit_cast<std::uint64_t>(2.5), 8)) + record(0, le(1, 4) + std::string(13, '\0')) +
                            cell(6, 0, wide(u"苹果")) + cell(2, 1, le((12u << 2) | 2u, 4)) + cell(4, 2, le(1, 1)) +
                            cell(3, 3, le(0x07, 1));
  // The sheet is found through its relationship: the workbook record names rId1, and the rels part
  // maps that to a target relative to xl/. Both ids and the part's name have to change together.
  return office_package({
      {"xl/workbook.bin", record(156, le(0, 4) + le(1, 4) + wide(u"rId1") + wide(u"数据"))},
      {"xl/_rels/workbook.bin.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.bin\"/></Relationships>"},
      {"xl/sharedStrings.bin", record(19, le(0, 1) + wide(u"名称"))},
      {"xl/worksheets/sheet1.bin", sheet},
  });
}

// A presentation of two slides: a title and bullet points each, the second with a table.
inline std::string sample_pptx() {
  const std::string ns = R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  // `placeholder` and the texts are pasted in as raw XML, so callers escape them: "Budget &amp;
  // review" stands for an ampersand. The int of a paragraph is its zero-based indent level.
  auto shape = [](const std::string& placeholder, const std::vector<std::pair<int, std::string>>& paragraphs) {
    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + placeholder +
                      "</p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/>";
    for (const auto& [level, text] : paragraphs) {
      xml += "<a:p><a:pPr lvl=\"" + std::to_string(level) + "\"/><a:r><a:t>" + text + "</a:t></a:r></a:p>";
    }
    return xml + "</p:txBody></p:sp>";
  };
  auto slide = [&](const std::string& shapes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld " + ns + "><p:cSld><p:spTree>" + shapes +
           "</p:spTree></p:cSld></p:sld>";
  };
  // The table is a graphic frame beside the shapes and has no placeholder, so a reader that walks
  // just the p:sp elements misses it.
  const std::string table =
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>"
      "<a:tr><a:tc><a:txBody><a:p><a:r><a:t>阶段</a:t></a:r></a:p></a:txBody></a:tc>"
      "<a:tc><a:txBody><a:p><a:r><a:t>Date</a:t></a:r></a:p></a:txBody></a:tc></a:tr>"
      "<a:tr><a:tc><a:txBody><a:p><a:r><a:t>发布</a:t></a:r></a:p></a:txBody></a:tc>"
      "<a:tc><a:txBody><a:p><a:r><a:t>May</a:t></a:r></a:p></a:txBody></a:tc></a:tr>"
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // The ids run against the slide order on purpose: the presentation lists rId8 (slide1.xml)
  // before rId7 (slide2.xml). A reader that followed the order of the relationships or of the
  // package's parts would put "Next steps" first.
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId7\" Type=\"slide\" Target=\"slides/slide2.xml\"/>"
      "<Relationship Id=\"rId8\" Type=\"slide\" Target=\"slides/slide1.xml\"/></Relationships>";
  return office_package({
      {"[Content_Types].xml", "<Types/>"},
      {"ppt/presentation.xml", "<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId8\"/>"
                               "<p:sldId id=\"257\" r:id=\"rId7\"/></p:sldIdLst></p:presentation>"},
      {"ppt/_rels/presentation.xml.rels", rels},
      {"ppt/slides/slide2.xml", slide(shape("<p:ph type=\"title\"/>", {{0, "Next steps"}}) + table)},
      {"ppt/slides/slide1.xml", slide(shape("<p:ph type=\"ctrTitle\"/>", {{0, "项目计划"}}) +
                                      shape("<p:ph idx=\"1\"/>", {{0, "目标：上线"}, {1, "Budget &amp; review"}}))},
  });
}

// An RTF in code page 936 with a font table, a heading-like first line, \u escapes and a table.
inline std::string sample_rtf() {
  return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
         "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator Writer;}{\\info{\\title hidden}}\n"
         "\\pard\\b \\'bc\\'be\\'b6\\'c8\\'b1\\'a8\\'b8\\'e6 Report\\b0\\par\n"
         "\\pard Caf\\u233?s \\u20013\\'3f\\u25991\\'3f and braces \\{ok\\}\\par\n"
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl Name\\cell Value\\cell\\row\n"
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell 1\\cell\\row\n"
         "\\pard After the table\\par}";
}

}  // namespace brenlo::testing
