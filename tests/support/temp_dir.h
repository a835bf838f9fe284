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

// Points HOME and XDG_CONFIG_HOME at fresh temp folders for one test, and restores them after.
class IsolatedHome {
 public:
  IsolatedHome() : old_home_(get("HOME")), old_config_(get("XDG_CONFIG_HOME")) {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  ~IsolatedHome() {
    restore("HOME", old_home_);
    restore("XDG_CONFIG_HOME", old_config_);
  }
  IsolatedHome(const IsolatedHome&) = delete;
  IsolatedHome& operator=(const IsolatedHome&) = delete;

  const std::filesystem::path& home() const { return home_.path(); }
  // The application's folder inside the isolated configuration home.
  std::filesystem::path app_dir() const { return config_.path() / "app.brenlo.desktop"; }

 private:
  static std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  TempDir home_;
  TempDir config_;
  std::optional<std::string> old_home_;
  std::optional<std::string> old_config_;
};

// The whole content of a file; empty when it cannot be opened.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brenlo::testing
