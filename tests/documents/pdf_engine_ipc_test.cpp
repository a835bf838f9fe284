// The PDF path driven through brenlo-ipc, as a script would: a fresh process per test, so that
// the engine search runs anew, with a configured offline root holding the documents.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/app_config.h"
#include "support/child_process.h"
#include "documents/pdf_writer.h"
#include "support/zip_writer.h"
#include "lib/json.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::make_deflated_content_pdf;
using testing::make_text_pdf;

// Where the system's loader finds a library.
fs::path loaded_library_path(const char* name) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  link_map* map = nullptr;
  if (library == nullptr || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) return {};
  return fs::canonical(map->l_name);
}

class PdfThroughIpc : public ::testing::Test {
 protected:
  void SetUp() override {
    AppConfig config;
    config.offline.root_path = root_.path().string();
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  std::string write_pdf(const std::string& name, const std::vector<testing::PdfPageLines>& pages) {
    return root_.write(name, make_text_pdf(pages)).string();
  }

  // Sends one request and answers the reply line.
  static Json request(ChildProcess& ipc, const std::string& command, const Json& args) {
    ipc.write(dump_compact(Json{{"cmd", command}, {"args", args}}) + "\n");
    return Json::parse(ipc.read_line());
  }

  static Json parse_document(ChildProcess& ipc, const std::string& path, const std::string& locale) {
    return request(ipc, "parse_document", {{"path", path}, {"locale", locale}});
  }

  // brenlo-ipc copied into a folder of its own with its PDF worker, away from the engine beside
  // the build's copy.
  fs::path lonely_ipc() {
    const fs::path copy = tools_.path() / "brenlo-ipc";
    fs::copy_file(testing::build_dir() / "brenlo-ipc", copy);
    fs::copy_file(testing::build_dir() / "brenlo-pdf-worker", tools_.path() / "brenlo-pdf-worker");
    return copy;
  }

  testing::IsolatedHome home_;
  testing::TempDir root_;
  testing::TempDir tools_;
};

TEST_F(PdfThroughIpc, ConvertsPageByPageAndNamesEachFailure) {
  const auto text = write_pdf("text.pdf", {{"first page"}, {"second page"}});
  const auto scan = write_pdf("scan.pdf", {{}});
  const auto damaged = root_.write("damaged.pdf", "%PDF-1.7 cut short").string();
  // A missing file named by the variable does not stop the search.
  ChildProcess ipc({(testing::build_dir() / "brenlo-ipc").string()},
                   {{"PDFIUM_DYNAMIC_LIB_PATH", (tools_.path() / "missing.so").string()}});

  EXPECT_EQ(parse_document(ipc, text, "zh-CN")["ok"]["text"],
            "## 第 1 页\n\nfirst page\n\n## 第 2 页\n\nsecond page");
  EXPECT_EQ(parse_document(ipc, text, "en-US")["ok"]["text"],
            "## Page 1\n\nfirst page\n\n## Page 2\n\nsecond page");
  EXPECT_EQ(parse_document(ipc, scan, "zh-CN"),
            (Json{{"err", "内部错误：PDF 中没有可提取的文本（可能是扫描件）"}}));
  EXPECT_EQ(parse_document(ipc, damaged, "zh-CN"),
            (Json{{"err", "内部错误：打开 PDF '" + damaged + "' 失败：不是 PDF 文件或文件已损坏"}}));
  EXPECT_EQ(ipc.wait(), 0);
}

TEST_F(PdfThroughIpc, WithoutAnEngineEveryConversionGivesTheSameSearchFailure) {
  const auto text = write_pdf("text.pdf", {{"words"}});
  const fs::path ipc_path = lonely_ipc();
  const std::string dir = tools_.path().string();
  ChildProcess ipc({ipc_path.string()}, {{"PDFIUM_DYNAMIC_LIB_PATH", std::nullopt}});

  const std::string expected =
      "内部错误：未能定位 pdfium 动态库（已尝试：" + dir + "/libpdfium.so, " + dir + "/pdfium/libpdfium.so, " +
      dir + "/resources/pdfium/libpdfium.so，以及系统搜索路径）：libpdfium.so: cannot open shared object file: "
      "No such file or directory";
  EXPECT_EQ(parse_document(ipc, text, "zh-CN"), (Json{{"err", expected}}));

  // An engine appearing later is not looked for: the outcome of the first search stands.
  fs::copy_file(testing::build_dir() / "libpdfium.so", tools_.path() / "libpdfium.so");
  EXPECT_EQ(parse_document(ipc, text, "en-US"), (Json{{"err", expected}}));
  EXPECT_EQ(ipc.wait(), 0);

  // A new process finds it.
  ChildProcess restarted({ipc_path.string()}, {{"PDFIUM_DYNAMIC_LIB_PATH", std::nullopt}});
  EXPECT_EQ(parse_document(restarted, text, "en-US")["ok"]["text"], "## Page 1\n\nwords");
}

TEST_F(PdfThroughIpc, ALibraryWithoutTheEngineFunctionsIsAFailedCandidate) {
  const auto text = write_pdf("text.pdf", {{"words"}});
  const fs::path ipc_path = lonely_ipc();
  // The system's search finds a library by the engine's name that lacks its functions.
  const fs::path impostor_dir = tools_.path() / "lib";
  fs::create_directory(impostor_dir);
  fs::copy_file(testing::build_dir() / "libpdfium.so", tools_.path() / "real-engine.so");
  fs::copy_file(loaded_library_path("libz.so.1"), impostor_dir / "libpdfium.so");

  ChildProcess ipc({ipc_path.string()}, {{"PDFIUM_DYNAMIC_LIB_PATH", std::nullopt},
                                         {"LD_LIBRARY_PATH", impostor_dir.string()}});
  const std::string error = parse_document(ipc, text, "zh-CN")["err"];
  EXPECT_TRUE(error.ends_with("：libpdfium.so 缺少函数 FPDF_InitLibrary")) << error;
  EXPECT_EQ(ipc.wait(), 0);

  // Named by the variable, the real engine wins before the impostor is reached.
  ChildProcess named({ipc_path.string()}, {{"PDFIUM_DYNAMIC_LIB_PATH", (tools_.path() / "real-engine.so").string()},
                                           {"LD_LIBRARY_PATH", impostor_dir.string()}});
  EXPECT_EQ(parse_document(named, text, "zh-CN")["ok"]["text"], "## 第 1 页\n\nwords");
}

// The peak resident size of a running process, in KiB, as the kernel keeps it.
std::uint64_t peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  ADD_FAILURE() << "no VmHWM for " << pid;
  return 0;
}

// Documents whose one content stream inflates to 3 GiB, three times the worker's memory limit,
// from a few megabytes of file, each growing a different structure of the PDF reader.
TEST_F(PdfThroughIpc, StreamsThatInflateBeyondTheMemoryLimitFailWithoutHarmingTheProgram) {
  constexpr std::size_t kMiB = 1 << 20;
  constexpr std::size_t kUnits = 3 * 1024;  // of 1 MiB each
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
  const auto small = write_pdf("small.pdf", {{"still here"}});
  ChildProcess ipc({(testing::build_dir() / "brenlo-ipc").string()});

  for (const Bomb& bomb : bombs) {
    SCOPED_TRACE(bomb.label);
    const std::string pdf = make_deflated_content_pdf(
        testing::repeated_deflate(bomb.prefix, bomb.unit, kUnits, bomb.suffix, testing::DeflateWrapper::Zlib));
    ASSERT_LT(pdf.size(), 8 * kMiB);
    const auto path = root_.write("bomb.pdf", pdf).string();
    EXPECT_EQ(parse_document(ipc, path, "zh-CN"),
              (Json{{"err", "文档超出解析限制：PDF '" + path + "' 解析所需内存超过 1024 MB 上限"}}));
    // The program lives on and converts the next document.
    EXPECT_EQ(parse_document(ipc, small, "en-US")["ok"]["text"], "## Page 1\n\nstill here");
  }
  // The stream was inflated in the worker alone.
  EXPECT_LT(peak_resident_kib(ipc.pid()), 256u * 1024);
  EXPECT_EQ(ipc.wait(), 0);
}

}  // namespace
}  // namespace brenlo
