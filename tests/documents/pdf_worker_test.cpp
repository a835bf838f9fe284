// The worker that reads a PDF's pages under its own limits, driven as the conversion drives it.
#include <gtest/gtest.h>

#include <fstream>

#include "convert/pdf/pdf_worker.h"
#include "documents/pdf_writer.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace brenlo {
namespace {

using testing::make_deflated_content_pdf;
using testing::make_text_pdf;

std::string engine_library() { return (testing::build_dir() / "libpdfium.so").string(); }

// The peak resident size of this process, in KiB, as the kernel keeps it.
std::uint64_t own_peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  ADD_FAILURE() << "no VmHWM";
  return 0;
}

TEST(PdfWorker, ShipsWithAOneGibibyteMemoryLimit) { EXPECT_EQ(kPdfWorkerMemoryBytes, std::uint64_t{1} << 30); }

// Documents whose one content stream inflates to three times the worker's memory limit, from a
// small file, each growing a different structure of the PDF reader. The limit is the code's
// parameter: a small one breaks in the same way as the shipped one, at a fraction of the cost.
TEST(PdfWorker, StreamsThatInflateBeyondTheMemoryLimitFailWithoutHarmingTheParent) {
  constexpr std::size_t kMiB = 1 << 20;
  constexpr std::size_t kLimitMiB = 128;
  constexpr std::size_t kUnits = 3 * kLimitMiB;  // of 1 MiB each
  struct Bomb {
    std::string label;
    std::string prefix;
    std::string unit;  // 1 MiB
    std::string suffix;
  };
  std::string numbers;
  while (numbers.size() < kMiB) numbers += "0 1 2 3 4 5 6 7 ";
  std::string shown;
  while (shown.size() < kMiB) shown += "(abcdefghijklmno) Tj\n";
  const std::vector<Bomb> bombs = {
      {"one string", "BT /F1 11 Tf 72 720 Td (", std::string(kMiB, 'A'), ") Tj ET\n"},
      {"one array", "BT /F1 11 Tf 72 720 Td [", numbers.substr(0, kMiB), "] TJ ET\n"},
      {"text shown on the page", "BT /F1 11 Tf 72 720 Td\n", shown.substr(0, kMiB), "ET\n"},
  };
  testing::TempDir dir;
  const SourceFile small = dir.write("small.pdf", make_text_pdf({{"still here"}})).string();

  for (const Bomb& bomb : bombs) {
    SCOPED_TRACE(bomb.label);
    const std::string pdf = make_deflated_content_pdf(
        testing::repeated_deflate(bomb.prefix, bomb.unit, kUnits, bomb.suffix, testing::DeflateWrapper::Zlib));
    ASSERT_LT(pdf.size(), 8 * kMiB);
    const SourceFile source = dir.write("bomb.pdf", pdf).string();
    const auto pages = read_pdf_pages_in_worker(engine_library(), source, false, kLimitMiB * kMiB);
    ASSERT_FALSE(pages.has_value());
    EXPECT_EQ(pages.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(pages.error().message, "PDF '" + source.path + "' 解析所需内存超过 128 MB 上限");
    // The parent converts the next document.
    EXPECT_EQ(read_pdf_pages_in_worker(engine_library(), small, true, kLimitMiB * kMiB),
              "## Page 1\n\nstill here");
  }
  // The stream was inflated in the worker alone.
  EXPECT_LT(own_peak_resident_kib(), kLimitMiB * 1024);
}

// The memory limit comes from the parent: without a whole, positive number of bytes the worker
// refuses to run rather than read a document unbounded.
TEST(PdfWorker, RefusesToRunWithoutAMemoryLimit) {
  testing::TempDir dir;
  const std::string pdf = dir.write("small.pdf", make_text_pdf({{"words"}})).string();
  const std::string worker = (testing::build_dir() / "brenlo-pdf-worker").string();
  const std::vector<std::vector<std::string>> refused = {
      {worker, engine_library(), pdf, "en"},
      {worker, engine_library(), "0", pdf, "en"},
      {worker, engine_library(), "64MB", pdf, "en"},
      {worker, engine_library(), "-1", pdf, "en"},
      {worker, engine_library(), "", pdf, "en"},
  };
  for (const auto& argv : refused) {
    SCOPED_TRACE(argv[2]);
    const auto run = testing::run_program(argv);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
  }
  const auto run = testing::run_program({worker, engine_library(), std::to_string(kPdfWorkerMemoryBytes), pdf, "en"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "T## Page 1\n\nwords");
}

}  // namespace
}  // namespace brenlo
