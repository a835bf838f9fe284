// Times the PDF text path against pdftotext on generated text PDFs of 10, 100 and 500 pages.
// Both sides run as a fresh process per conversion (ours re-runs this program in --convert mode),
// so each pays its own start-up and library loading, and both write the text to a file.
//
//   pdf_bench [runs]      prints one line per file and the overall ratio (ours / pdftotext)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "documents/convert_test_process.h"
#include "documents/pdf_writer.h"

namespace {

namespace fs = std::filesystem;
using brenlo::testing::run_program;

constexpr int kLinesPerPage = 48;
constexpr int kWordsPerLine = 11;

// A fixed-seed text of plain words, so every run converts the same bytes.
std::vector<brenlo::testing::PdfPageLines> generated_pages(int pages) {
  static const std::vector<std::string> words = {
      "ledger", "river", "quartz", "amber", "signal", "harbor", "meadow", "vector", "lantern", "orbit",
      "copper", "willow", "summit", "canvas", "pixel", "thunder", "marble", "falcon", "garden", "prism",
      "the", "of", "and", "to", "in", "is", "for", "on", "with", "as", "report", "index", "value"};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<brenlo::testing::PdfPageLines> out(static_cast<std::size_t>(pages));
  for (auto& page : out) {
    for (int line = 0; line < kLinesPerPage; ++line) {
      std::string text;
      for (int word = 0; word < kWordsPerLine; ++word) {
        if (word > 0) text += ' ';
        text += words[next() % words.size()];
      }
      page.push_back(std::move(text));
    }
  }
  return out;
}

double milliseconds_of(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const auto run = run_program(argv);
  const auto stop = std::chrono::steady_clock::now();
  if (run.exit_code != 0) {
    std::cerr << argv[0] << " failed on " << argv[argv.size() - 2] << "\n";
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

double median_ms(const std::vector<std::string>& argv, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(milliseconds_of(argv));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int convert_one(const std::string& pdf, const std::string& out) {
  const auto converted = brenlo::convert_document(pdf, "pdf", false);
  if (!converted) {
    std::cerr << converted.error().message << "\n";
    return 1;
  }
  std::ofstream(out, std::ios::binary) << converted->text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--convert") return convert_one(argv[2], argv[3]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string self = fs::canonical("/proc/self/exe");

  char pattern[] = "/tmp/brenlo-pdf-bench-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  double ours_total = 0, peer_total = 0;
  std::printf("%6s %12s %14s %8s\n", "pages", "brenlo ms", "pdftotext ms", "ratio");
  for (const int pages : {10, 100, 500}) {
    const std::string pdf = (dir / (std::to_string(pages) + ".pdf")).string();
    std::ofstream(pdf, std::ios::binary) << brenlo::testing::make_text_pdf(generated_pages(pages));
    const std::string out = (dir / "out.txt").string();
    const double ours = median_ms({self, "--convert", pdf, out}, runs);
    const double peer = median_ms({"pdftotext", "-enc", "UTF-8", pdf, out}, runs);
    ours_total += ours;
    peer_total += peer;
    std::printf("%6d %12.1f %14.1f %8.2f\n", pages, ours, peer, ours / peer);
  }
  std::printf("overall ratio (brenlo / pdftotext): %.2f\n", ours_total / peer_total);
  fs::remove_all(dir);
  return 0;
}
