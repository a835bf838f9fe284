// Vault analysis benchmark: analyze_vault through the dispatcher (walk, read, analyse, link,
// JSON reply) against a plain read of the same notes (walk and read every file), measured in
// the same run on the same folder, best of several rounds after a warm-up of both. The analysis
// records alone (no JSON reply) are timed as well. The analysis reads and analyses the notes on
// a few threads (the count is printed); the plain read uses one.
//
//   analysis_bench --vault DIR [--rounds N]
//
// Prints the two times and their ratio. bench/analysis/run.sh generates the vault.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai_state/app_context.h"
#include "analysis/parallel.h"
#include "analysis/vault_analysis.h"
#include "commands/bindings.h"
#include "lib/dispatch.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct PlainRead {
  std::size_t files = 0;
  std::size_t bytes = 0;
};

// The peer: list the folder tree and read every note into memory, nothing else.
PlainRead read_every_note(const fs::path& root) {
  PlainRead read;
  std::string content;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".md" && extension != ".markdown")) continue;
    if (brenlo::read_file(entry.path(), content)) continue;
    ++read.files;
    read.bytes += content.size();
  }
  return read;
}

double seconds_of(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

template <typename Work>
double best_time(int rounds, Work work) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, seconds_of(Clock::now() - start));
  }
  return best;
}

int usage() {
  std::fprintf(stderr, "usage: analysis_bench --vault DIR [--rounds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vault;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--vault") vault = argv[i + 1];
    else if (flag == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else return usage();
  }
  if (vault.empty() || argc % 2 == 0) return usage();
  const fs::path root = fs::canonical(vault);

  brenlo::testing::IsolatedHome home;  // the guard reads the configuration; keep the real one out
  if (!brenlo::grant_user_path(root.string(), {brenlo::PathAccess::ListDirectory})) {
    std::fprintf(stderr, "the path guard refused %s\n", root.c_str());
    return 1;
  }
  brenlo::bind_all_commands();
  brenlo::AppContext app;
  std::size_t reply_bytes = 0;
  // The reply text is kept as the dispatcher made it; parsing it back is the front end's cost.
  const auto analyse = [&] {
    std::optional<brenlo::IpcReply> reply;
    brenlo::Responder keep = [&](brenlo::IpcReply r) { reply = std::move(r); };
    brenlo::dispatch_command(app, {"analyze_vault", {{"root", root.string()}}, keep, {}, ""});
    if (!reply || !reply->ok) {
      std::fprintf(stderr, "analyze_vault failed: %s\n", reply ? reply->json.c_str() : "no reply");
      std::exit(1);
    }
    reply_bytes = reply->json.size();
  };

  PlainRead plain = read_every_note(root);  // warm-up of both, so that both read from the page cache
  analyse();
  const double read_seconds = best_time(rounds, [&] { plain = read_every_note(root); });
  const double analysis_seconds = best_time(rounds, analyse);
  // The same analysis without the JSON reply, to show what building and writing the reply costs.
  const double records_seconds = best_time(rounds, [&] {
    if (!brenlo::analysis::analyze_vault_files(brenlo::analysis::default_analysis_options(), root.string())) std::exit(1);
  });

  std::printf("vault: %zu notes, %.1f MiB; reply %.1f MiB\n", plain.files, plain.bytes / 1048576.0,
              reply_bytes / 1048576.0);
  std::printf("analysis threads: %zu\n", brenlo::helper_threads_for(plain.files, brenlo::analysis::kItemsPerThread) + 1);
  std::printf("plain read of every note: %8.1f ms\n", read_seconds * 1000);
  std::printf("analyze_vault:            %8.1f ms\n", analysis_seconds * 1000);
  std::printf("  of which the records:   %8.1f ms (ratio %.2f)\n", records_seconds * 1000,
              records_seconds / read_seconds);
  std::printf("ratio analyze_vault / plain read: %.2f\n", analysis_seconds / read_seconds);
  return 0;
}
