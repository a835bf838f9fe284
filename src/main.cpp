// brenlo-desktop: the program with its windows.
//
//   brenlo-desktop                 the desktop program
//   brenlo-desktop --automation    the same, accepting one WebDriver session (end-to-end tests)
#include <pthread.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai_state/app_context.h"
#include "commands/bindings.h"
#include "commands/annotation_documents.h"
#include "commands/note_image_route.h"
#include "lib/runtime.h"
#include "platform/this_process.h"
#include "search/startup.h"
#include "shell/data_routes.h"
#include "shell/embedded_table.h"
#include "shell/shell.h"
#include "splash/setup.h"
#include "splash/splash.h"

namespace brenlo {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message, int status) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(status);
}

struct ContextJob {
  std::optional<Result<shell::ShellAppContext>> context;
  bool failed = false;  // the thread stopped abnormally
};

void* build_context_on_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = shell::build_app_context(shell::embedded_table());
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

// The application context is assembled on a thread of its own with an 8 MiB stack; the main
// thread waits for it.
shell::ShellAppContext build_context_with_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal("unable to create thread with 8MiB stack", 101);
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) fatal("brenlo-desktop: the generated application context failed while it was built", 101);
  if (!*job.context) fatal("启动应用失败：" + render_app_error(job.context->error()), 101);
  return std::move(**job.context);
}

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return false;
}

// The search subsystem's start-up: the index warm-up (its end lets the splash close) and the index
// registry with its maintenance thread.
SearchStartupHooks search_startup_hooks() {
  return {[](AppContext&) { search::run_index_warmup(); }, search::start_search_services};
}

// The annotation windows read their PDF as plain bytes from "/dataapi/document/<id>" on the
// application's origin: a document of many megabytes would cost four times its size as JSON. A
// page in the desktop program asks for the whole document in shared memory and follows the
// download's progress; a range (what a page without that way asks for) is answered as soon as its
// bytes have arrived from the service, so the page takes the document in while it downloads.
constexpr std::string_view kAnnotationWindowPrefix = "pdfannot-";

// A document id that is the whole of `text`, in decimal.
std::optional<std::int64_t> document_id(std::string_view text) {
  std::int64_t doc_id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), doc_id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return doc_id;
}

void serve_shared_document(shell::DataRequest request, shell::DataAnswer answer) {
  const auto doc_id = document_id(request.rest);
  if (!doc_id) return answer({400, "text/plain; charset=utf-8", "文档编号无效：" + request.rest, {}});
  const auto needed = [range = request.range](std::uint64_t length) { return shell::range_reply_end(range, length); };
  read_window_document(
      request.caller_label, *doc_id, needed,
      [range = std::move(request.range), answer = std::move(answer)](Result<DocumentPrefix> document) {
        if (document) answer(shell::byte_range_reply(shell::ReplyBody(document->file), range, "application/pdf"));
        else answer({502, "text/plain; charset=utf-8", render_app_error(document.error()), {}});
      },
      std::move(request.progress));
}

// An annotation window is labelled after its document: the download starts as the window is made,
// so that it runs while the page loads rather than after.
void fetch_document_of_window(std::string_view label) {
  if (const auto doc_id = document_id(label.substr(kAnnotationWindowPrefix.size()))) fetch_window_document(label, *doc_id);
}

// Notes show their images from "/dataapi/image/<path inside the active repository>", and the
// pictures written into them as data: addresses from "/dataapi/inline-image/<the address>"
// (commands/note_image_route.h). An SVG is meant to be drawn as an image: should a page ever be
// sent to the address itself, the policy sandboxes it and lets it load or run nothing.
const std::vector<std::pair<std::string, std::string>> kNoteImageHeaders = {
    {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox"},
    {"X-Content-Type-Options", "nosniff"},
};

// Hands the route's answer for an image to the page.
std::function<void(NoteImageAnswer)> image_reply(shell::DataAnswer answer) {
  return [answer = std::move(answer)](NoteImageAnswer image) {
    if (!image.image) return answer({image.status, "text/plain; charset=utf-8", std::move(image.text), kNoteImageHeaders});
    auto streamed = std::make_shared<shell::StreamedFile>(std::move(image.image->file), image.image->size);
    answer({200, std::move(image.image->content_type), {}, kNoteImageHeaders, std::move(streamed)});
  };
}

void serve_note_image(shell::DataRequest request, shell::DataAnswer answer) {
  answer_note_image(std::move(request.rest), image_reply(std::move(answer)));
}

void serve_inline_image(shell::DataRequest request, shell::DataAnswer answer) {
  answer_inline_image(std::move(request.rest), image_reply(std::move(answer)));
}

// The whole start of the back end. Returns only when the last window has closed.
void run(bool automation) {
  bind_all_commands();
  bind_splash_commands();
  static AppContext& app = *new AppContext;  // outlives every thread

  shell::add_data_route({"/dataapi/document/", shell::labels_matching({std::string(kAnnotationWindowPrefix) + "*"}),
                         serve_shared_document, forget_window_document, fetch_document_of_window});
  const auto image_windows = shell::labels_matching(std::vector<std::string>(kNoteImageWindows.begin(), kNoteImageWindows.end()));
  shell::add_data_route({"/dataapi/image/", image_windows, serve_note_image, {}, {}});
  shell::add_data_route({"/dataapi/inline-image/", image_windows, serve_inline_image, {}, {}});
  shell::ShellAppContext context = build_context_with_large_stack();
  if (auto started = shell::start_shell(app, std::move(context), {automation}); !started) {
    fatal("启动应用失败：" + started.error().message, 101);
  }
  const SetupEnvironment environment = desktop_setup_environment(search_startup_hooks());
  shell::run_shell([&environment] { setup_app(app, process_splash_state(), environment); });
}

}  // namespace
}  // namespace brenlo

int main(int argc, char** argv) {
  brenlo::run(brenlo::automation_requested(argc, argv));
  // The search index that searches and the warm-up hold in memory goes to disk (bounded in time).
  brenlo::search::write_held_shards_before_exit();
  // Worker and start-up threads may still be asleep: end the process here rather than run the
  // static destructors under them. Every file the program writes is complete on disk by now (a
  // shard write that the time bound cut short leaves its temporary file, never a damaged shard),
  // the pages' local storage too: the shell returns once the web engine has written it.
  std::fflush(nullptr);
  brenlo::exit_immediately(0);
}
