/*
 * Finds the PDF engine library and turns it into a table of function pointers. The candidate paths
 * are gathered first, then tried in order until one both loads and has every function. The chosen
 * table is initialized and kept in a function-local static, so later callers get a pointer to the
 * same engine or the same failure text. The recorded engine folder is the other shared state; it
 * has its own mutex and must be set before the first load to have any effect.
 */
#include "convert/pdf/pdf_engine_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "lib/text.h"
#include "platform/folders.h"

namespace brenlo {
namespace {

constexpr const char* kLibraryName = "libpdfium.so";

std::mutex engine_dir_mutex;
std::optional<std::filesystem::path> engine_dir;  // set at most once

// Returns a copy, so callers build paths from it without holding the mutex.
std::optional<std::filesystem::path> recorded_engine_dir() {
  std::lock_guard lock(engine_dir_mutex);
  return engine_dir;
}

// Looks up one function by name; the first name not found is kept in `missing`.
template <typename Function>
void bind(void* library, const char* name, Function& slot, std::string& missing) {
  // A missing name leaves the slot null and binding goes on; callers must check `missing` before
  // using the table.
  slot = reinterpret_cast<Function>(::dlsym(library, name));
  if (slot == nullptr && missing.empty()) missing = name;
}

// Binds every function the text path calls; empty `missing` when all were found.
PdfEngine bind_engine(void* library, std::string& missing) {
  PdfEngine engine;
  bind(library, "FPDF_InitLibrary", engine.init_library, missing);
  bind(library, "FPDF_LoadDocument", engine.load_document, missing);
  bind(library, "FPDF_GetLastError", engine.last_error, missing);
  bind(library, "FPDF_GetPageCount", engine.page_count, missing);
  bind(library, "FPDF_LoadPage", engine.load_page, missing);
  bind(library, "FPDF_GetPageWidthF", engine.page_width, missing);
  bind(library, "FPDF_GetPageHeightF", engine.page_height, missing);
  bind(library, "FPDFText_LoadPage", engine.load_text_page, missing);
  bind(library, "FPDFText_GetBoundedText", engine.bounded_text, missing);
  bind(library, "FPDFText_ClosePage", engine.close_text_page, missing);
  bind(library, "FPDF_ClosePage", engine.close_page, missing);
  bind(library, "FPDF_CloseDocument", engine.close_document, missing);
  return engine;
}

// The file the system's loader opened for a library handle; `fallback` when it cannot say.
std::string loaded_file(void* library, const std::string& fallback) {
  // For the bare name this yields the path the search found, such as /usr/lib/libpdfium.so, which
  // another process can then load directly.
  link_map* map = nullptr;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
      *map->l_name == '\0') {
    return fallback;
  }
  return map->l_name;
}

// Loads and binds one candidate; the loader's or the binding's error text on failure, after
// which nothing of the attempt stays loaded.
std::expected<PdfEngine, std::string> try_candidate(const std::string& candidate) {
  // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be tried,
  // instead of at a later call. RTLD_LOCAL keeps the library's symbols from resolving references
  // of libraries loaded afterwards.
  void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Read straight after the failed dlopen, because dlerror reports only the latest error and
    // clears it.
    const char* reason = ::dlerror();
    return std::unexpected(reason ? std::string(reason) : "无法加载 " + candidate);
  }
  std::string missing;
  PdfEngine engine = bind_engine(library, missing);
  if (!missing.empty()) {
    ::dlclose(library);
    return std::unexpected(candidate + " 缺少函数 " + missing);
  }
  engine.library = loaded_file(library, candidate);
  return engine;
}

std::string join_candidates(const std::vector<std::string>& candidates) {
  if (candidates.empty()) return "(无候选路径)";
  std::string joined;
  for (const std::string& candidate : candidates) {
    if (!joined.empty()) joined += ", ";
    joined += candidate;
  }
  return joined;
}

std::expected<PdfEngine, std::string> load_pdf_engine() {
  const std::vector<std::string> candidates = pdf_engine_candidates();
  for (const std::string& candidate : candidates) {
    // A failed candidate's error is dropped; the final message lists the paths but gives only the
    // reason of the bare-name attempt below.
    if (auto engine = try_candidate(candidate)) return engine;
  }
  // Without a slash in the name, dlopen searches the system's library paths.
  auto engine = try_candidate(kLibraryName);
  if (engine) return engine;
  return std::unexpected("未能定位 pdfium 动态库（已尝试：" + join_candidates(candidates) +
                         "，以及系统搜索路径）：" + engine.error());
}

}  // namespace

void set_pdf_engine_dir(std::filesystem::path dir) {
  std::lock_guard lock(engine_dir_mutex);
  if (!engine_dir) engine_dir = std::move(dir);
}

std::vector<std::string> pdf_engine_candidates() {
  std::vector<std::string> candidates;
  if (const char* value = std::getenv("PDFIUM_DYNAMIC_LIB_PATH"); value && is_valid_utf8(value)) {
    candidates.emplace_back(value);
  }
  if (const auto dir = recorded_engine_dir()) {
    candidates.push_back((*dir / "pdfium" / kLibraryName).string());
    candidates.push_back((*dir / kLibraryName).string());
  }
  if (const auto exe_dir = executable_dir()) {
    candidates.push_back((*exe_dir / kLibraryName).string());
    candidates.push_back((*exe_dir / "pdfium" / kLibraryName).string());
    candidates.push_back((*exe_dir / "resources" / "pdfium" / kLibraryName).string());
  }
  return candidates;
}

// Does not call init_library: the caller must do so before any other engine call, as
// pdf_worker_main does.
std::expected<PdfEngine, std::string> load_pdf_engine_from(const std::string& library) {
  return try_candidate(library);
}

std::expected<const PdfEngine*, std::string> pdf_engine() {
  // The language runs this initializer once, and threads arriving meanwhile wait for it.
  static const std::expected<PdfEngine, std::string> state = [] {
    auto engine = load_pdf_engine();
    if (engine) engine->init_library();
    return engine;
  }();
  if (!state) return std::unexpected(state.error());
  return &*state;
}

}  // namespace brenlo
