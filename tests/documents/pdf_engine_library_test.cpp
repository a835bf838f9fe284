// Our engine library against the contract the loader binds: loaded by file name, functions found
// by name, error codes, page size and bounded text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"
#include "documents/pdf_writer.h"
#include "pdf_engine/engine_abi.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

// The tests share one engine handle, opened and initialised once before the first of them and
// never closed here. Documents, pages and text pages belong to whoever loads them and are closed
// by that test or helper, while files go into a directory of the single test.
class EngineLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_LOCAL keeps the engine's symbols out of the global scope, so they are reached through
    // dlsym on this handle. RTLD_NOW makes an unresolved function fail here rather than at its
    // first call.
    library_ = ::dlopen((testing::build_dir() / "libpdfium.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    function<FPDF_InitLibrary_Fn>("FPDF_InitLibrary")();
  }

  template <typename Function>
  static Function function(const char* name) {
    // The cast is unchecked: the caller's function type must match the exported function of that
    // name.
    auto found = reinterpret_cast<Function>(::dlsym(library_, name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  FPDF_DOCUMENT load(const std::string& path, const char* password = nullptr) {
    return function<FPDF_LoadDocument_Fn>("FPDF_LoadDocument")(path.c_str(), password);
  }
  // The engine keeps the code of a failure as state, so the tests read it right after the failing
  // call.
  unsigned long last_error() { return function<FPDF_GetLastError_Fn>("FPDF_GetLastError")(); }

  // The text inside a rectangle of the first page, as UTF-16 units turned to ASCII.
  std::string bounded_text(FPDF_DOCUMENT document, double left, double top, double right, double bottom) {
    FPDF_PAGE page = function<FPDF_LoadPage_Fn>("FPDF_LoadPage")(document, 0);
    FPDF_TEXTPAGE text_page = function<FPDFText_LoadPage_Fn>("FPDFText_LoadPage")(page);
    const auto get = function<FPDFText_GetBoundedText_Fn>("FPDFText_GetBoundedText");
    // A null buffer of length 0 asks only for the number of UTF-16 units, which then sizes the
    // buffer for the second call. "top line\n\f" needs 10.
    const int needed = get(text_page, left, top, right, bottom, nullptr, 0);
    std::u16string units(static_cast<std::size_t>(needed), u'\0');
    const int copied = get(text_page, left, top, right, bottom, reinterpret_cast<unsigned short*>(units.data()), needed);
    EXPECT_EQ(copied, needed);
    // With room for two units the engine must stop at two. It writes the same first units again,
    // so the full text in the buffer stays intact.
    EXPECT_EQ(get(text_page, left, top, right, bottom, reinterpret_cast<unsigned short*>(units.data()), 2),
              std::min(needed, 2));
    function<FPDFText_ClosePage_Fn>("FPDFText_ClosePage")(text_page);
    function<FPDF_ClosePage_Fn>("FPDF_ClosePage")(page);
    // Each unit is narrowed to one char, so U+00E9 comes out as the byte \xe9. This holds only up
    // to U+00FF.
    return std::string(units.begin(), units.end());
  }

  static inline void* library_ = nullptr;
  testing::TempDir dir_;
};

TEST_F(EngineLibrary, ReportsWhyADocumentDidNotLoad) {
  const std::string plain = dir_.write("plain.pdf", testing::make_text_pdf({{"x"}})).string();
  const std::string locked = (dir_ / "locked.pdf").string();
  ASSERT_EQ(testing::run_program({"qpdf", "--encrypt", "pw", "owner", "256", "--", plain, locked}).exit_code, 0);
  const std::string damaged = dir_.write("damaged.pdf", "not a pdf at all").string();

  EXPECT_EQ(load((dir_ / "missing.pdf").string()), nullptr);
  EXPECT_EQ(last_error(), unsigned(FPDF_ERR_FILE));
  EXPECT_EQ(load(damaged), nullptr);
  EXPECT_EQ(last_error(), unsigned(FPDF_ERR_FORMAT));
  EXPECT_EQ(load(locked), nullptr);
  EXPECT_EQ(last_error(), unsigned(FPDF_ERR_PASSWORD));

  FPDF_DOCUMENT opened = load(locked, "pw");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(function<FPDF_GetPageCount_Fn>("FPDF_GetPageCount")(opened), 1);
  // Page indexes start at 0, so 1 is the first index past this one-page document.
  EXPECT_EQ(function<FPDF_LoadPage_Fn>("FPDF_LoadPage")(opened, 1), nullptr);
  EXPECT_EQ(last_error(), unsigned(FPDF_ERR_PAGE));
  function<FPDF_CloseDocument_Fn>("FPDF_CloseDocument")(opened);
}

TEST_F(EngineLibrary, GivesThePageSizeAndTheTextInsideARectangle) {
  const std::string path = dir_.write("lines.pdf", testing::make_text_pdf({{"top line", "caf\xe9 below"}})).string();
  FPDF_DOCUMENT document = load(path);
  ASSERT_NE(document, nullptr);
  FPDF_PAGE page = function<FPDF_LoadPage_Fn>("FPDF_LoadPage")(document, 0);
  EXPECT_FLOAT_EQ(function<FPDF_GetPageWidthF_Fn>("FPDF_GetPageWidthF")(page), 612);
  EXPECT_FLOAT_EQ(function<FPDF_GetPageHeightF_Fn>("FPDF_GetPageHeightF")(page), 792);
  function<FPDF_ClosePage_Fn>("FPDF_ClosePage")(page);

  // PDF coordinates grow upwards from the bottom left, hence a top of 792 and a bottom of 0 for
  // the whole page. Lines end in a newline and the page's text in a form feed.
  EXPECT_EQ(bounded_text(document, 0, 792, 612, 0), "top line\ncaf\xe9 below\n\f");
  // The first line's baseline lies at 720 points, the second's at 706.
  EXPECT_EQ(bounded_text(document, 0, 792, 612, 714), "top line\n\f");
  function<FPDF_CloseDocument_Fn>("FPDF_CloseDocument")(document);
}

}  // namespace
}  // namespace brenlo
