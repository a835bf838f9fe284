// A tiny PDF writer for tests and benchmarks: US-Letter pages of ASCII text lines in Helvetica.
// A page without lines gets a drawn stroke instead of text, like a scan without a text layer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace brenlo::testing {

using PdfPageLines = std::vector<std::string>;

inline std::string pdf_string_literal(const std::string& text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

inline std::string pdf_page_content(const PdfPageLines& lines) {
  if (lines.empty()) return "0.5 w 72 72 m 540 720 l S\n";
  std::string content = "BT /F1 11 Tf 14 TL 72 720 Td\n";
  for (const std::string& line : lines) content += pdf_string_literal(line) + " Tj T*\n";
  return content + "ET\n";
}

// The bytes of a PDF made of the given objects (object n is objects[n - 1]; object 1 the catalog).
inline std::string assemble_pdf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The bytes of a PDF with one page per entry of `pages`.
inline std::string make_text_pdf(const std::vector<PdfPageLines>& pages) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // the page tree, filled in once the pages are numbered
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (const PdfPageLines& lines : pages) {
    const std::size_t page_number = objects.size() + 1;
    const std::string content = pdf_page_content(lines);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(page_number + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    kids += std::to_string(page_number) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return assemble_pdf(objects);
}

// A one-page PDF whose content stream is `deflated`, a zlib stream (FlateDecode).
inline std::string make_deflated_content_pdf(const std::string& deflated) {
  return assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
      "<< /Length " + std::to_string(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated +
          "\nendstream",
  });
}

}  // namespace brenlo::testing
