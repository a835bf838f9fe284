// Test folders under /tmp (never inside the checkout, which may lie under a folder the path guard
// refuses), and an isolated home for tests that touch the configuration.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace brenlo::testing {

// A fresh folder made with mkdtemp, removed with its contents at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/brenlo-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a file (and its folders) below the temp folder; returns its absolute path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for one scope and restores it (or its absence) after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Points HOME and XDG_CONFIG_HOME at fresh temp folders for one test, and restores them after.
class IsolatedHome {
 public:
  const std::filesystem::path& home() const { return home_.path(); }
  // The application's folder inside the isolated configuration home.
  std::filesystem::path app_dir() const { return config_.path() / "app.brenlo.desktop"; }

 private:
  TempDir home_;
  TempDir config_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.path().string()};
};

// The build folder, where the programs the tests run lie: the one ctest names, else the test
// binary's own folder.
inline std::filesystem::path build_dir() {
  if (const char* dir = std::getenv("BRENLO_BUILD_DIR")) return dir;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The stand-in for the claude command-line program that the build makes beside the tests.
inline std::filesystem::path fake_claude_program() { return build_dir() / "fake-claude"; }

// The whole content of a file; empty when it cannot be opened.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brenlo::testing
