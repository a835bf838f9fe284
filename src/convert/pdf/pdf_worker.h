// A PDF's streams are decompressed by the engine without any bound of ours: a small file can
// inflate to gigabytes. So the pages are read in a worker process of their own, the program
// brenlo-pdf-worker beside the running executable, which holds itself to an address-space and a
// processor-time limit before it loads the engine. A document that breaks a limit ends the
// worker, never the program.
//
// Exchange: the worker gets the engine's library file, its memory limit in bytes, the path to read
// the PDF from, the language ("en" or "zh") and, optionally, the path that names the PDF in
// messages as its arguments, and writes one reply on its standard output: "T" followed by the
// text, or "E" followed by the message of an internal error. It exits with 0 after a reply. The
// parent names the memory limit because it words the error that reports it.
#pragma once

#include <cstdint>
#include <string>

#include "convert/source_file.h"
#include "lib/app_error.h"

namespace brenlo {

inline constexpr const char* kPdfWorkerProgram = "brenlo-pdf-worker";
inline constexpr std::uint64_t kPdfWorkerMemoryBytes = std::uint64_t{1} << 30;
inline constexpr unsigned kPdfWorkerCpuSeconds = 120;

// Reads the pages of `source` (as read_pdf_pages does) in a worker that loads the engine from
// `library` and holds itself to `memory_bytes` of address space (the program always gives the
// shipped limit; a test gives a small one to break it cheaply). Blocks until the worker ends.
// Errors: those of read_pdf_pages; LimitExceeded ("PDF '<path>' 解析所需内存超过 <memory_bytes in
// MiB> MB 上限", 1024 MB for the shipped limit, or "PDF '<path>' 解析时间超过 120 秒上限") when
// the worker broke a limit; internal errors when it cannot be started or ends without a reply.
Result<std::string> read_pdf_pages_in_worker(const std::string& library, const SourceFile& source, bool english,
                                             std::uint64_t memory_bytes = kPdfWorkerMemoryBytes);

// The worker's main: applies the limits, reads the document and writes the reply. Its exit code.
int pdf_worker_main(int argc, char** argv);

}  // namespace brenlo
