// JSON object benchmark: parse_json on an object of N keys against the same N values in an array
// (which looks no key up), measured in the same run, best of a few rounds. An object whose keys
// were looked up one by one among those before them grew quadratically; the ratio stays flat
// across N when they are found in constant time.
//
//   json_bench [KEYS...]   (default: 10000 40000 100000)
//
// Prints, for each N, the two times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/json.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

std::string object_of(std::size_t keys) {
  std::string text = "{";
  for (std::size_t i = 0; i < keys; ++i) text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

std::string array_of(std::size_t values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values; ++i) text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\"," + std::to_string(i);
  return text + "]";
}

// The best time of kRounds parses of `text`, in milliseconds.
double best_parse_ms(const std::string& text) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    const auto value = brenlo::parse_json(text);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!value) std::abort();
    best = std::min(best, ms);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10'000, 40'000, 100'000};
  for (const std::size_t keys : sizes) {
    const double object_ms = best_parse_ms(object_of(keys));
    const double array_ms = best_parse_ms(array_of(keys));
    std::printf("%zu keys: object %.1f ms, array of the same values %.1f ms, ratio %.2f\n", keys, object_ms, array_ms,
                object_ms / array_ms);
  }
  return 0;
}
