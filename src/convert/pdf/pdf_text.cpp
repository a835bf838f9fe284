#include "convert/pdf/pdf_text.h"

#include <mutex>

#include "convert/pdf/pdf_engine_loader.h"
#include "convert/pdf/pdf_worker.h"

namespace brenlo {
namespace {

// Held from the start to the end of every PDF conversion: one conversion at a time uses the engine.
std::mutex pdf_conversion_lock;

}  // namespace

Result<ConvertedDocument> pdf_to_text(const SourceFile& source, bool english) {
  std::lock_guard lock(pdf_conversion_lock);
  // The engine is looked for here, once per process, so that its outcome stands for every later
  // conversion; the worker is handed the library that was found.
  const auto engine = pdf_engine();
  if (!engine) return fail(internal_error(engine.error()));
  auto text = read_pdf_pages_in_worker((*engine)->library, source, english);
  if (!text) return fail(std::move(text.error()));
  return ConvertedDocument{std::move(*text), std::string(kPdfParserId)};
}

}  // namespace brenlo
