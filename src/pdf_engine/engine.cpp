// Our PDF engine library (libpdfium.so): the functions of engine_abi.h on top of poppler-cpp.
// Only the functions listed there are exported; everything else stays hidden.
//
// Poppler crashes when a page of a document that still needs a password is touched, so a locked
// document is refused at load time with FPDF_ERR_PASSWORD and never reaches the page functions.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "pdf_engine/engine_abi.h"

// Owns the open document until FPDF_CloseDocument. A page handle does not keep it alive, so pages
// have to be closed first.
struct EngineDocument {
  std::unique_ptr<poppler::document> document;
};

struct EnginePage {
  std::unique_ptr<poppler::page> page;
  double width = 0;
  double height = 0;
};

// Borrows its page, which has to stay open as long: the text of a smaller area is read from it on
// each request.
struct EngineTextPage {
  const EnginePage* page = nullptr;
  poppler::ustring whole_page;  // the text of the whole page, in reading order
};

namespace {

// One value for the whole process, so a load on another thread can overwrite it. A successful
// FPDF_LoadPage leaves it alone, so it tells something only after a null answer.
std::atomic<unsigned long> last_error{FPDF_ERR_SUCCESS};

// Without a handler set, poppler prints its messages to the standard error stream.
void discard_poppler_message(const std::string&, void*) {}

// Tried before poppler, which answers null both for a file it cannot open and for one it cannot
// parse: this keeps FPDF_ERR_FILE and FPDF_ERR_FORMAT apart.
bool file_is_readable(const char* path) {
  std::FILE* file = std::fopen(path, "rbe");  // "e": closed on exec
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// True when the rectangle (PDF points, origin lower-left) takes in the whole page.
bool covers_page(const EnginePage& page, double left, double top, double right, double bottom) {
  return left <= 0 && bottom <= 0 && right >= page.width && top >= page.height;
}

// The text inside a rectangle smaller than the page, read anew from the page.
poppler::ustring text_of_area(const EngineTextPage& text_page, double left, double top, double right,
                             double bottom) {
  const EnginePage& page = *text_page.page;
  // An empty rectf means the whole page to poppler, so an empty or inverted rectangle is answered
  // here.
  if (right <= left || top <= bottom) return {};
  // Poppler measures from the upper-left corner.
  const poppler::rectf area(left, page.height - top, right - left, top - bottom);
  // On a page 792 high, left 100, top 700, right 300, bottom 650 become x 100, y 92, width 200,
  // height 50.
  return page.page->text(area);
}

}  // namespace

// C linkage keeps the plain name that the loader looks up; the attribute exports it although other
// symbols are hidden.
#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

ENGINE_EXPORT void FPDF_InitLibrary(void) {
  poppler::set_debug_error_function(discard_poppler_message, nullptr);
}

ENGINE_EXPORT FPDF_DOCUMENT FPDF_LoadDocument(const char* file_path, const char* password) {
  if (file_path == nullptr || !file_is_readable(file_path)) {
    last_error = FPDF_ERR_FILE;
    return nullptr;
  }
  // The one password is tried as owner and as user password, so either opens the document; null
  // counts as empty.
  const std::string user_password = password ? password : "";
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_file(file_path, user_password, user_password));
  if (!document) {
    last_error = FPDF_ERR_FORMAT;
    return nullptr;
  }
  // A locked document still comes back as an object; `document` frees it on return.
  if (document->is_locked()) {
    last_error = FPDF_ERR_PASSWORD;
    return nullptr;
  }
  // nothrow turns a failed allocation into a null handle, where an exception would cross the C
  // interface. The local pointer then still holds the document and frees it.
  auto* handle = new (std::nothrow) EngineDocument{std::move(document)};
  last_error = handle ? FPDF_ERR_SUCCESS : FPDF_ERR_UNKNOWN;
  return handle;
}

ENGINE_EXPORT unsigned long FPDF_GetLastError(void) { return last_error; }

ENGINE_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  return document ? document->document->pages() : 0;
}

ENGINE_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (document == nullptr || page_index < 0 || page_index >= document->document->pages()) {
    last_error = FPDF_ERR_PAGE;
    return nullptr;
  }
  std::unique_ptr<poppler::page> page(document->document->create_page(page_index));
  if (!page) {
    last_error = FPDF_ERR_PAGE;
    return nullptr;
  }
  // The crop box ignores the page's rotation, so a quarter turn swaps the sides: 612 by 792 is
  // reported as 792 by 612. An upside-down page keeps its sizes.
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  const bool turned = page->orientation() == poppler::page::landscape ||
                      page->orientation() == poppler::page::seascape;
  auto* handle = new (std::nothrow) EnginePage{std::move(page), turned ? box.height() : box.width(),
                                               turned ? box.width() : box.height()};
  if (handle == nullptr) last_error = FPDF_ERR_UNKNOWN;
  return handle;
}

ENGINE_EXPORT float FPDF_GetPageWidthF(FPDF_PAGE page) {
  return page ? static_cast<float>(page->width) : 0.0f;
}

ENGINE_EXPORT float FPDF_GetPageHeightF(FPDF_PAGE page) {
  return page ? static_cast<float>(page->height) : 0.0f;
}

// Extracts the whole text once, so whole-page requests need not read the page again. A null answer
// sets no error code.
ENGINE_EXPORT FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page) {
  if (page == nullptr) return nullptr;
  return new (std::nothrow) EngineTextPage{page, page->page->text()};
}

ENGINE_EXPORT int FPDFText_GetBoundedText(FPDF_TEXTPAGE text_page, double left, double top,
                                          double right, double bottom, unsigned short* buffer,
                                          int buffer_length) {
  if (text_page == nullptr) return 0;
  poppler::ustring area_text;
  const bool whole_page = covers_page(*text_page->page, left, top, right, bottom);
  if (!whole_page) area_text = text_of_area(*text_page, left, top, right, bottom);
  const poppler::ustring& text = whole_page ? text_page->whole_page : area_text;
  const int units = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
  if (buffer == nullptr || buffer_length <= 0) return units;
  // With 500 units and room for 200, 200 are copied and answered, so the full size has to be asked
  // for first with a null buffer or a zero length.
  const int copied = std::min(units, buffer_length);
  text.copy(buffer, static_cast<std::size_t>(copied));
  return copied;
}

// Deleting null does nothing, so the closing functions accept the null handle of a failed load.
ENGINE_EXPORT void FPDFText_ClosePage(FPDF_TEXTPAGE text_page) { delete text_page; }

ENGINE_EXPORT void FPDF_ClosePage(FPDF_PAGE page) { delete page; }

ENGINE_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT document) { delete document; }

// The exported functions must keep the signatures the loader binds them with.
static_assert(std::is_same_v<decltype(&FPDF_InitLibrary), FPDF_InitLibrary_Fn>);
// A function found by name at run time carries no type, so a changed signature would go unnoticed
// there; here it stops the build. A new export needs its own line.
static_assert(std::is_same_v<decltype(&FPDF_LoadDocument), FPDF_LoadDocument_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_GetLastError), FPDF_GetLastError_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_GetPageCount), FPDF_GetPageCount_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_LoadPage), FPDF_LoadPage_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_GetPageWidthF), FPDF_GetPageWidthF_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_GetPageHeightF), FPDF_GetPageHeightF_Fn>);
static_assert(std::is_same_v<decltype(&FPDFText_LoadPage), FPDFText_LoadPage_Fn>);
static_assert(std::is_same_v<decltype(&FPDFText_GetBoundedText), FPDFText_GetBoundedText_Fn>);
static_assert(std::is_same_v<decltype(&FPDFText_ClosePage), FPDFText_ClosePage_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_ClosePage), FPDF_ClosePage_Fn>);
static_assert(std::is_same_v<decltype(&FPDF_CloseDocument), FPDF_CloseDocument_Fn>);
