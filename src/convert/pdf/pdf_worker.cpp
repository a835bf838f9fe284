#include "convert/pdf/pdf_worker.h"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>

#include "convert/pdf/pdf_engine_loader.h"
#include "convert/pdf/pdf_pages.h"
#include "platform/child_process.h"
#include "platform/folders.h"
#include "platform/this_process.h"

namespace brenlo {
namespace {

constexpr char kTextReply = 'T';
constexpr char kErrorReply = 'E';
// Exit codes of the worker besides 0 (a reply was written): no reply (bad arguments, limits that
// cannot be set, output that cannot be written), and an allocation refused by the memory limit.
constexpr int kNoReplyExit = 2;
constexpr int kMemoryExit = 3;

// ---- the worker's side

// The limits the worker holds itself to, with the memory limit its parent gave. Core dumps are
// off: a document that breaks a limit is expected here, not a fault to keep.
ProcessLimits worker_limits(std::uint64_t memory_bytes) {
  return {.memory_bytes = memory_bytes, .cpu_seconds = kPdfWorkerCpuSeconds, .cpu_grace_seconds = 5};
}

// The memory-limit argument: a whole number of bytes, nothing else.
std::optional<std::uint64_t> parse_memory_bytes(std::string_view text) {
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (error != std::errc() || end != text.data() + text.size() || bytes == 0) return std::nullopt;
  return bytes;
}

// An allocation refused by the address-space limit: nothing can be trusted to run on, so the
// worker leaves at once with the code the parent reads as the memory limit.
[[noreturn]] void out_of_memory() { exit_immediately(kMemoryExit); }

bool write_reply(char kind, std::string_view body) {
  return !write_standard_output(std::string_view(&kind, 1)) && !write_standard_output(body);
}

// ---- the parent's side

AppError memory_limit_error(const std::string& path, std::uint64_t memory_bytes) {
  return classified_error(ErrorKind::LimitExceeded, "PDF '" + path + "' 解析所需内存超过 " +
                                                        std::to_string(memory_bytes >> 20) + " MB 上限");
}

AppError time_limit_error(const std::string& path) {
  return classified_error(ErrorKind::LimitExceeded,
                          "PDF '" + path + "' 解析时间超过 " + std::to_string(kPdfWorkerCpuSeconds) + " 秒上限");
}

AppError worker_failure(const std::string& path, const std::string& reason) {
  return internal_error("解析 PDF '" + path + "' 的进程异常结束：" + reason);
}

std::string exit_description(int exit_code) {
  if (exit_code > 128) {
    const char* name = ::strsignal(exit_code - 128);
    return "信号 " + std::to_string(exit_code - 128) + (name ? std::string("（") + name + "）" : "");
  }
  return "退出码 " + std::to_string(exit_code);
}

Result<std::string> reply_of(const ChildRun& run, const std::string& path, std::uint64_t memory_bytes) {
  if (run.exit_code == kMemoryExit) return fail(memory_limit_error(path, memory_bytes));
  if (run.exit_code == 128 + SIGXCPU || run.exit_code == 128 + SIGKILL) return fail(time_limit_error(path));
  if (run.exit_code != 0 || run.output.empty()) return fail(worker_failure(path, exit_description(run.exit_code)));
  std::string body = run.output.substr(1);
  if (run.output.front() == kTextReply) return body;
  if (run.output.front() == kErrorReply) return fail(internal_error(std::move(body)));
  return fail(worker_failure(path, "回复无法识别"));
}

}  // namespace

Result<std::string> read_pdf_pages_in_worker(const std::string& library, const SourceFile& source, bool english,
                                             std::uint64_t memory_bytes) {
  const std::string& path = source.path;
  const auto folder = executable_dir();
  const std::filesystem::path program = folder ? *folder / kPdfWorkerProgram : std::filesystem::path(kPdfWorkerProgram);
  auto child = ChildProcess::start(
      ChildCommand{.program = program,
                   .args = {library, std::to_string(memory_bytes), source.read_path, english ? "en" : "zh", path},
                   .working_dir = "/"});
  if (!child) return fail(internal_error("无法启动 PDF 解析进程 " + program.string() + "：" + child.error()));
  auto run = run_to_end(*child);
  if (!run) return fail(worker_failure(path, run.error()));
  return reply_of(*run, path, memory_bytes);
}

int pdf_worker_main(int argc, char** argv) {
  const auto memory_bytes = argc >= 3 ? parse_memory_bytes(argv[2]) : std::nullopt;
  if ((argc != 5 && argc != 6) || !memory_bytes) {
    std::fputs("usage: brenlo-pdf-worker <engine library> <memory limit in bytes> <pdf> <en|zh> [<name in messages>]\n",
               stderr);
    return kNoReplyExit;
  }
  if (const std::error_code error = limit_this_process(worker_limits(*memory_bytes))) {
    std::fprintf(stderr, "brenlo-pdf-worker: setrlimit: %s\n", error.message().c_str());
    return kNoReplyExit;
  }
  std::set_new_handler(out_of_memory);
  const std::string library = argv[1];
  SourceFile source(argc == 6 ? argv[5] : argv[3]);
  source.read_path = argv[3];
  const bool english = std::string_view(argv[4]) == "en";

  auto engine = load_pdf_engine_from(library);
  if (!engine) return write_reply(kErrorReply, engine.error()) ? 0 : kNoReplyExit;
  engine->init_library();
  auto text = read_pdf_pages(*engine, source, english);
  const bool written = text ? write_reply(kTextReply, *text) : write_reply(kErrorReply, text.error().message);
  return written ? 0 : kNoReplyExit;
}

}  // namespace brenlo
