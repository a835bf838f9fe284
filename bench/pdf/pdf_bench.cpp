// Times the PDF text path against pdftotext on generated text PDFs of 10, 100 and 500 pages.
// Both sides run as a fresh process per conversion (ours re-runs this program in --convert mode,
// which calls the PDF path directly and loads only the libraries that path needs), so each pays
// its own start-up and library loading, and both write the text to a file.
//
//   pdf_bench [runs]      prints one line per file and the overall ratios (ours / pdftotext) of
//                         the median wall time and the median CPU time (default 5 runs), then
//                         the same with the per-process cost of a 1-page run taken out
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/pdf/pdf_text.h"
#include "support/child_process.h"
#include "documents/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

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

struct Timing {
  double wall_ms = 0;
  double cpu_ms = 0;  // user + system time of the process: steadier than wall time on a busy machine
};

Timing time_run(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  brenlo::testing::ChildProcess child(argv);
  child.close_input();
  child.read_all();
  rusage usage{};
  const int exit_code = child.wait(&usage);
  const auto stop = std::chrono::steady_clock::now();
  if (exit_code != 0) {
    std::cerr << argv[0] << " failed on " << argv[argv.size() - 2] << "\n";
    std::exit(1);
  }
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {std::chrono::duration<double, std::milli>(stop - start).count(),
          ms(usage.ru_utime) + ms(usage.ru_stime)};
}

Timing median_of(std::vector<Timing> timings) {
  const auto middle = [&timings](double Timing::*field) {
    std::vector<double> values;
    for (const Timing& timing : timings) values.push_back(timing.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Timing::wall_ms), middle(&Timing::cpu_ms)};
}

// Median timings of both programs, run alternately so that a change in the machine's load
// falls on both alike.
std::pair<Timing, Timing> median_timings(const std::vector<std::string>& ours,
                                         const std::vector<std::string>& peer, int runs) {
  std::vector<Timing> our_times, peer_times;
  for (int i = 0; i < runs; ++i) {
    our_times.push_back(time_run(ours));
    peer_times.push_back(time_run(peer));
  }
  return {median_of(our_times), median_of(peer_times)};
}

int convert_one(const std::string& pdf, const std::string& out) {
  const auto converted = brenlo::pdf_to_text(pdf, false);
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
  // The 1-page run measures what each side pays once per process (start-up, loading the engine);
  // subtracting it leaves the work that grows with the document.
  std::map<int, std::pair<Timing, Timing>> timings;
  std::printf("%6s %14s %14s %8s %14s %14s %8s\n", "pages", "brenlo wall", "pdftotext wall", "ratio",
              "brenlo cpu", "pdftotext cpu", "ratio");
  for (const int pages : {1, 10, 100, 500}) {
    const std::string pdf = (dir / (std::to_string(pages) + ".pdf")).string();
    std::ofstream(pdf, std::ios::binary) << brenlo::testing::make_text_pdf(generated_pages(pages));
    const std::string out = (dir / "out.txt").string();
    const auto [ours, peer] =
        median_timings({self, "--convert", pdf, out}, {"pdftotext", "-enc", "UTF-8", pdf, out}, runs);
    timings[pages] = {ours, peer};
    std::printf("%6d %11.1f ms %11.1f ms %8.2f %11.1f ms %11.1f ms %8.2f\n", pages, ours.wall_ms, peer.wall_ms,
                ours.wall_ms / peer.wall_ms, ours.cpu_ms, peer.cpu_ms, ours.cpu_ms / peer.cpu_ms);
  }
  Timing ours_total, peer_total;
  for (const int pages : {10, 100, 500}) {
    ours_total.wall_ms += timings[pages].first.wall_ms;
    ours_total.cpu_ms += timings[pages].first.cpu_ms;
    peer_total.wall_ms += timings[pages].second.wall_ms;
    peer_total.cpu_ms += timings[pages].second.cpu_ms;
  }
  std::printf("overall ratio over 10, 100 and 500 pages (brenlo / pdftotext): wall %.2f, cpu %.2f\n",
              ours_total.wall_ms / peer_total.wall_ms, ours_total.cpu_ms / peer_total.cpu_ms);
  const auto& [ours_once, peer_once] = timings[1];
  const auto& [ours_most, peer_most] = timings[500];
  std::printf("per-process cost (1 page), cpu: brenlo %.1f ms, pdftotext %.1f ms\n", ours_once.cpu_ms,
              peer_once.cpu_ms);
  std::printf("document work (500 pages minus 1 page), cpu ratio: %.2f\n",
              (ours_most.cpu_ms - ours_once.cpu_ms) / (peer_most.cpu_ms - peer_once.cpu_ms));
  fs::remove_all(dir);
  return 0;
}
