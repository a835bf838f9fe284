// The PDF engine, a shared library (libpdfium.so) loaded at run time and bound by function name.
// It is looked for once per process, at the first PDF conversion, in this order:
//   1. $PDFIUM_DYNAMIC_LIB_PATH (the library file itself), when set and valid UTF-8;
//   2. <engine dir>/pdfium/libpdfium.so, <engine dir>/libpdfium.so, when the engine dir is set;
//   3. <exe dir>/libpdfium.so, <exe dir>/pdfium/libpdfium.so, <exe dir>/resources/pdfium/libpdfium.so;
//   4. the bare name libpdfium.so, through the system's library search.
// The first candidate that loads and binds every function wins; the outcome, success or the
// failure text, is kept until the process ends (a failed load is never retried). The library is
// never unloaded.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_engine/engine_abi.h"

namespace brenlo {

struct PdfEngine {
  std::string library;  // the file the engine was loaded from, as the system's loader found it
  FPDF_InitLibrary_Fn init_library = nullptr;
  FPDF_LoadDocument_Fn load_document = nullptr;
  FPDF_GetLastError_Fn last_error = nullptr;
  FPDF_GetPageCount_Fn page_count = nullptr;
  FPDF_LoadPage_Fn load_page = nullptr;
  FPDF_GetPageWidthF_Fn page_width = nullptr;
  FPDF_GetPageHeightF_Fn page_height = nullptr;
  FPDFText_LoadPage_Fn load_text_page = nullptr;
  FPDFText_GetBoundedText_Fn bounded_text = nullptr;
  FPDFText_ClosePage_Fn close_text_page = nullptr;
  FPDF_ClosePage_Fn close_page = nullptr;
  FPDF_CloseDocument_Fn close_document = nullptr;
};

// Records the application's resource folder for candidate 2. Call at start-up, before the first
// PDF conversion; only the first call counts.
void set_pdf_engine_dir(std::filesystem::path dir);

// The candidates 1 to 3 as they stand now, in order.
std::vector<std::string> pdf_engine_candidates();

// Loads and binds the engine from one library file, outside the process's search: for a process
// that is handed the library another process found. The error is the loader's or the binding's.
std::expected<PdfEngine, std::string> load_pdf_engine_from(const std::string& library);

// The process's engine, loaded by the first call. On failure, the text
// "未能定位 pdfium 动态库（已尝试：<candidates>，以及系统搜索路径）：<last error>".
// The caller must hold the PDF conversion lock: every engine call is serialized by it.
std::expected<const PdfEngine*, std::string> pdf_engine();

}  // namespace brenlo
