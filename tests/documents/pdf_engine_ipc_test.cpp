// The PDF path driven through brenlo-ipc, as a script would: a fresh process per test, so that
// the engine search runs anew, with a configured offline root holding the documents.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>

#include "config/app_config.h"
#include "support/child_process.h"
#include "documents/pdf_writer.h"
#include "lib/json.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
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

}  // namespace
}  // namespace brenlo
