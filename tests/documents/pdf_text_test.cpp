/*
 * Converts small generated PDFs to text and compares the complete result or error, headings and
 * blank lines included. The fixture writes the documents into a temporary directory, and qpdf
 * makes the encrypted copies. Most cases call pdf_to_text directly, where the flag picks English
 * over Chinese headings; one goes through convert_document to show that the general entry gives
 * the same form. Failures come back as error values, while a single unreadable page only leaves a
 * marker in the text.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "convert/convert.h"
#include "convert/pdf/pdf_text.h"
#include "support/child_process.h"
#include "documents/pdf_writer.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::make_text_pdf;
using testing::TempDir;

class PdfText : public ::testing::Test {
 protected:
  std::string write_pdf(const std::string& name, const std::vector<testing::PdfPageLines>& pages) {
    return dir_.write(name, make_text_pdf(pages)).string();
  }

  // A copy of `plain` encrypted by qpdf with the given passwords (AES-256).
  std::string encrypted_copy(const std::string& plain, const std::string& user_password) {
    // The password is part of the file name, so copies with different passwords do not overwrite
    // each other. An empty one gives "locked-.pdf".
    const std::string out = (dir_ / ("locked-" + user_password + ".pdf")).string();
    const auto run = testing::run_program(
        {"qpdf", "--encrypt", user_password, "owner-secret", "256", "--", plain, out});
    // A fatal ASSERT cannot be used in a function that returns a value, so the path is returned
    // even when qpdf fails.
    EXPECT_EQ(run.exit_code, 0) << "qpdf failed";
    return out;
  }

  TempDir dir_;
};

TEST_F(PdfText, ConvertsPageByPageWithHeadingsInEitherLanguage) {
  // The byte \xe9 is é in the font's WinAnsi encoding and must come out as UTF-8. The parentheses
  // check that escaped string delimiters are read back as text.
  const auto path = write_pdf("two.pdf", {{"Hello page one", "second line"}, {"Page (two) caf\xe9"}});
  const auto chinese = pdf_to_text(path, false);
  ASSERT_TRUE(chinese.has_value()) << chinese.error().message;
  EXPECT_EQ(chinese->text, "## 第 1 页\n\nHello page one\nsecond line\n\n## 第 2 页\n\nPage (two) café");
  EXPECT_EQ(chinese->parser, "pdfium");

  const auto english = convert_document(path, "pdf", true);
  ASSERT_TRUE(english.has_value());
  EXPECT_EQ(english->text, "## Page 1\n\nHello page one\nsecond line\n\n## Page 2\n\nPage (two) café");
}

TEST_F(PdfText, EveryPageKeepsItsHeadingEvenWhenEmpty) {
  const auto path = write_pdf("third.pdf", {{}, {}, {"only here"}, {}});
  // A page is its heading, a blank line and its text, and pages are joined by a blank line. An
  // empty page therefore leaves four newlines before the next heading, and an empty last page ends
  // in two.
  EXPECT_EQ(pdf_to_text(path, true)->text,
            "## Page 1\n\n\n\n## Page 2\n\n\n\n## Page 3\n\nonly here\n\n## Page 4\n\n");
}

TEST_F(PdfText, MarksAPageThatCannotBeLoadedAndKeepsTheOthers) {
  // The page tree promises three pages but holds two: the engine cannot load the third.
  std::string pdf = make_text_pdf({{"first"}, {"second"}});
  // Both strings are 8 bytes long, so the offsets in the cross-reference table stay valid and only
  // the page count is wrong.
  pdf.replace(pdf.find("/Count 2"), 8, "/Count 3");
  const auto path = dir_.write("short-tree.pdf", pdf).string();
  EXPECT_EQ(pdf_to_text(path, false)->text,
            "## 第 1 页\n\nfirst\n\n## 第 2 页\n\nsecond\n\n## 第 3 页\n\n[此页无法读取]");
  EXPECT_EQ(pdf_to_text(path, true)->text,
            "## Page 1\n\nfirst\n\n## Page 2\n\nsecond\n\n## Page 3\n\n[This page could not be read]");
}

TEST_F(PdfText, FailsWhenNoPageHasText) {
  const auto path = write_pdf("scan.pdf", {{}, {}});
  EXPECT_EQ(pdf_to_text(path, false).error(), internal_error("PDF 中没有可提取的文本（可能是扫描件）"));
}

TEST_F(PdfText, NamesWhyTheFileCouldNotBeOpened) {
  const auto plain = write_pdf("plain.pdf", {{"secret text"}});
  const auto locked = encrypted_copy(plain, "user-secret");
  // The header is valid here, so the failure must come from the missing body.
  const auto damaged = dir_.write("damaged.pdf", "%PDF-1.4\nthis is not a PDF body\n").string();
  const auto missing = (dir_ / "missing.pdf").string();
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{locked, "文档受密码保护"}, Case{damaged, "不是 PDF 文件或文件已损坏"},
                        Case{missing, "No such file or directory"}}) {
    EXPECT_EQ(pdf_to_text(c.path, false).error(),
              internal_error("打开 PDF '" + c.path + "' 失败：" + c.reason));
  }
}

TEST_F(PdfText, ReadsADocumentEncryptedWithAnOwnerPasswordOnly) {
  const auto plain = write_pdf("plain.pdf", {{"open to read"}});
  // With an empty user password the file is still encrypted, but opens without asking for one.
  const auto restricted = encrypted_copy(plain, "");
  EXPECT_EQ(pdf_to_text(restricted, true)->text, "## Page 1\n\nopen to read");
}

TEST_F(PdfText, ConversionsStartedTogetherEachGetTheirOwnText) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(write_pdf("doc" + std::to_string(i) + ".pdf", {{"document " + std::to_string(i)}}));
  }
  std::vector<std::future<Result<ConvertedDocument>>> running;
  for (const auto& path : paths) {
    // The explicit async policy gives each conversion its own thread; the default could defer the
    // work until get() and run them one after another. The path is copied into the lambda.
    running.push_back(std::async(std::launch::async, [path] { return pdf_to_text(path, true); }));
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(running[i].get()->text, "## Page 1\n\ndocument " + std::to_string(i));
  }
}

}  // namespace
}  // namespace brenlo
