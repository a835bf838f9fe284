// Times our conversion against pandoc (to Markdown) on generated DOCX, ODT and EPUB files of the
// same content. Both sides run as a fresh process per conversion (ours re-runs this program in
// --convert mode) and write the text to a file.
//
//   office_bench [sections] [runs]   prints one line per file with the median wall times and the
//                                    ratio pandoc / ours (above 1: ours is faster)
//   office_bench --convert <path> <extension> <out>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/convert.h"

namespace {

namespace fs = std::filesystem;

int convert_mode(const std::string& path, const std::string& extension, const std::string& out) {
  auto converted = brenlo::convert_document(path, extension, false);
  if (!converted) {
    std::cerr << brenlo::render_app_error(converted.error()) << "\n";
    return 1;
  }
  std::ofstream(out, std::ios::binary) << converted->text;
  return 0;
}

double median_ms(const std::string& command, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::cerr << "failed: " << command << "\n";
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--convert") return convert_mode(argv[2], argv[3], argv[4]);
  const int sections = argc > 1 ? std::atoi(argv[1]) : 400;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path work = fs::temp_directory_path() / ("office-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path script = fs::path(__FILE__).parent_path().parent_path().parent_path() / "tests/fixtures/office/make_samples.py";
  if (std::system(("/usr/bin/python3 " + quoted(script) + " " + quoted(work) + " --large " + std::to_string(sections)).c_str()) != 0 ||
      std::system(("pandoc -o " + quoted(work / "large.epub") + " " + quoted(work / "large.docx")).c_str()) != 0) {
    std::cerr << "could not make the files (python3-docx, python3-odf and pandoc are needed)\n";
    return 1;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::cout << "file         ours ms  pandoc ms  pandoc/ours\n";
  for (const std::string extension : {"docx", "odt", "epub"}) {
    const fs::path file = work / ("large." + extension);
    const double ours = median_ms(quoted(fs::path(self)) + " --convert " + quoted(file) + " " + extension + " " + quoted(work / "ours.md"), runs);
    const double pandoc = median_ms("pandoc -t markdown -o " + quoted(work / "pandoc.md") + " " + quoted(file), runs);
    std::printf("large.%-5s %8.1f %10.1f %11.2fx\n", extension.c_str(), ours, pandoc, pandoc / ours);
  }
  fs::remove_all(work);
  return 0;
}
