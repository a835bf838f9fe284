// A small coverage-guided fuzzing driver for the harnesses in this folder, for compilers without
// libFuzzer. Each harness defines LLVMFuzzerTestOneInput, the common entry point, and is linked
// with this file. The code under test is built with -fsanitize-coverage=trace-pc: every basic
// block calls __sanitizer_cov_trace_pc below, which records the edge it ends in a hit map. An
// input that reaches a new edge or a new hit-count class of one joins the corpus; mutated copies
// of corpus inputs are run until the time is up.
//
//   fuzz_<target> <seconds> <work dir> <corpus dir>...
//
// Inputs that gained coverage are kept in <work dir>/queue. When a sanitizer or the standard
// library stops the process, or an input runs longer than the per-input limit, the input is
// written to <work dir>/crash-<n> (or timeout-<n>) and the process ends at once, running none of
// the libraries' exit handlers (a library's handler that faults while a report is being made
// would leave the sanitizer waiting on itself for ever). With 0 seconds every corpus file runs
// once, which replays a finding. Prints "execs <n>" and the corpus size at the end, then checks for
// leaks itself (run.sh turns the check at exit off): a leak is reported and ends the process with
// status 1, again without exit handlers.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// From the leak sanitizer's runtime; absent in a build without it.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMapSize = 1 << 16;
constexpr std::size_t kMaxInputBytes = 64 * 1024;
constexpr unsigned kInputTimeoutSeconds = 30;

std::uint8_t hits[kMapSize];
thread_local std::uintptr_t previous_block = 0;

// The current input and where it goes when the process has to end; kept in plain storage so that
// the signal handler only calls open(2) and write(2).
const std::uint8_t* current_data = nullptr;
std::size_t current_size = 0;
char crash_path[4096];
char timeout_path[4096];

}  // namespace

extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
  const auto block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t id = (block ^ (block >> 15)) * 0x9E3779B97F4A7C15ull >> 48;
  std::uint8_t& count = hits[(id ^ previous_block) % kMapSize];
  if (count != 0xFF) ++count;
  previous_block = id >> 1;
}

namespace {

void save_current(const char* path) {
  if (current_data == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (std::size_t done = 0; done < current_size;) {
    const ssize_t wrote = ::write(fd, current_data + done, current_size - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  const char note[] = "\nfuzz: the input was saved\n";
  (void)!::write(STDERR_FILENO, note, sizeof note - 1);
}

// The sanitizer's report is already written: only the input is saved, then the process ends.
void on_fatal_signal(int signal) {
  save_current(signal == SIGALRM ? timeout_path : crash_path);
  ::_exit(128 + signal);
}

// A hit count's class, so that running a loop 5 or 6 times is the same and 5 or 50 times is not.
std::uint8_t count_class(std::uint8_t count) {
  if (count <= 3) return count;
  if (count < 8) return 4;
  if (count < 16) return 8;
  if (count < 32) return 16;
  if (count < 128) return 32;
  return 128;
}

// Runs one input; true when it reached an edge or a count class not seen before.
bool run_one(const std::string& input, std::vector<std::uint8_t>& seen) {
  std::memset(hits, 0, sizeof hits);
  previous_block = 0;
  current_data = reinterpret_cast<const std::uint8_t*>(input.data());
  current_size = input.size();
  ::alarm(kInputTimeoutSeconds);
  LLVMFuzzerTestOneInput(current_data, current_size);
  ::alarm(0);
  // The input's storage ends with the caller's loop: a report after it (a leak found at the end)
  // must not save, and so read, what is gone.
  current_data = nullptr;
  current_size = 0;
  bool gained = false;
  for (std::size_t i = 0; i < kMapSize; ++i) {
    if (hits[i] == 0) continue;
    const std::uint8_t bit = count_class(hits[i]);
    if ((seen[i] & bit) == 0) {
      seen[i] |= bit;
      gained = true;
    }
  }
  return gained;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // One to eight stacked edits of `input`; `other` is spliced in by one of them.
  std::string mutate(std::string input, const std::string& other) {
    const std::size_t edits = 1 + below(8);
    for (std::size_t i = 0; i < edits; ++i) edit(input, other);
    if (input.size() > kMaxInputBytes) input.resize(kMaxInputBytes);
    return input;
  }

 private:
  void edit(std::string& s, const std::string& other) {
    static const std::uint8_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, 0x20, 0x0A, 0x0D, 0x22, 0x5B, 0x5D};
    switch (below(9)) {
      case 0:  // flip a bit
        if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
        break;
      case 1:  // an interesting byte
        if (!s.empty()) s[below(s.size())] = static_cast<char>(kInteresting[below(sizeof kInteresting)]);
        break;
      case 2:  // a random byte
        if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
        break;
      case 3:  // insert random bytes
        s.insert(below(s.size() + 1), std::string(1 + below(8), static_cast<char>(below(256))));
        break;
      case 4: {  // erase a range
        if (s.empty()) break;
        const std::size_t at = below(s.size());
        s.erase(at, 1 + below(std::min<std::size_t>(s.size() - at, 64)));
        break;
      }
      case 5: {  // copy a range elsewhere
        if (s.empty()) break;
        const std::size_t from = below(s.size());
        const std::string piece = s.substr(from, 1 + below(std::min<std::size_t>(s.size() - from, 128)));
        s.insert(below(s.size() + 1), piece);
        break;
      }
      case 6: {  // splice in a piece of another input
        if (other.empty()) break;
        const std::size_t from = below(other.size());
        s.insert(below(s.size() + 1), other.substr(from, 1 + below(other.size() - from)));
        break;
      }
      case 7: {  // overwrite a little-endian integer with a boundary value
        if (s.size() < 4) break;
        static const std::uint32_t kBoundaries[] = {0, 1, 0x7F, 0xFF, 0x100, 0x7FFF, 0xFFFF, 0x10000,
                                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
        const std::uint32_t value = kBoundaries[below(sizeof kBoundaries / sizeof *kBoundaries)];
        const std::size_t width = std::size_t{1} << below(3);
        const std::size_t at = below(s.size() - width + 1);
        for (std::size_t b = 0; b < width; ++b) s[at + b] = static_cast<char>(value >> (8 * b));
        break;
      }
      default: {  // add or subtract a little
        if (s.empty()) break;
        const std::size_t at = below(s.size());
        s[at] = static_cast<char>(s[at] + static_cast<int>(below(35)) - 17);
        break;
      }
    }
  }

  std::mt19937_64 random_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <seconds> <work dir> <corpus dir>...\n", argv[0]);
    return 2;
  }
  const long seconds = std::strtol(argv[1], nullptr, 10);
  const fs::path work = argv[2];
  fs::create_directories(work / "queue");
  std::snprintf(crash_path, sizeof crash_path, "%s/crash-%d", work.c_str(), static_cast<int>(::getpid()));
  std::snprintf(timeout_path, sizeof timeout_path, "%s/timeout-%d", work.c_str(), static_cast<int>(::getpid()));
  // The sanitizers report a fault and then abort (run.sh sets abort_on_error), as the standard
  // library's checks do: the input is saved on SIGABRT, and on SIGALRM when it ran too long.
  for (const int signal : {SIGABRT, SIGALRM}) ::signal(signal, on_fatal_signal);

  std::vector<std::string> corpus;
  for (int i = 3; i < argc; ++i) {
    if (!fs::is_directory(argv[i])) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) corpus.push_back(read_file(file));
  }
  if (corpus.empty()) corpus.emplace_back();

  std::vector<std::uint8_t> seen(kMapSize, 0);
  std::uint64_t execs = 0;
  for (const std::string& input : corpus) {
    run_one(input, seen);
    ++execs;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0L));
  Mutator mutator(static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull);
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 64; ++batch) {
      const std::string& base = corpus[mutator.below(corpus.size())];
      const std::string& other = corpus[mutator.below(corpus.size())];
      std::string input = mutator.mutate(base, other);
      ++execs;
      if (!run_one(input, seen)) continue;
      // Named by content, so that a later run adds to the queue instead of overwriting it.
      char name[32];
      std::snprintf(name, sizeof name, "input-%016zx", std::hash<std::string>{}(input));
      std::ofstream(work / "queue" / name, std::ios::binary) << input;
      corpus.push_back(std::move(input));
    }
  }
  std::size_t edges = 0;
  for (const std::uint8_t bits : seen) edges += bits != 0;
  std::printf("execs %llu\ncorpus %zu\nedges %zu\n", static_cast<unsigned long long>(execs), corpus.size(), edges);
  std::fflush(stdout);
  // Leaks are looked for while the process still runs normally; no exit handler runs after it.
  const bool leaked = __lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0;
  if (leaked) std::fprintf(stderr, "fuzz: leaks found (reported above)\n");
  std::fflush(stderr);
  ::_exit(leaked ? 1 : 0);
}
