// The peak resident size of this process, for tests that check that work over large inputs does
// not hold them whole. The peak is reset first, so that what earlier tests held does not count.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace brenlo::testing {

// Reads a "<name>: <n> kB" line of /proc/self/status, in bytes (0 when it cannot be read).
inline std::uint64_t proc_status_bytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  }
  return 0;
}

// Makes the peak resident size start again from the current one. False when the kernel refuses.
inline bool reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

inline std::uint64_t resident_bytes() { return proc_status_bytes("VmRSS"); }
inline std::uint64_t peak_resident_bytes() { return proc_status_bytes("VmHWM"); }

}  // namespace brenlo::testing
