// What the file and parse commands do while another program swaps a folder of the repository for a
// link to a folder outside it and back (a sync client, or anyone writing into the repository): the
// guard may check the path while it is the real folder, but the operation that follows must not
// reach through the link. Nothing outside may be created, changed or removed, no temporary file
// may be left there, and no reply may carry the outside files' text.
//
// Every loop is bounded by counts, never by time: a command runs at least kRuns times and on until
// the swapping thread has made all its swaps, so that a busy machine only makes the test slower.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "fs_repository.h"
#include "lib/json.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 300;
constexpr int kSwaps = 3000;
constexpr std::string_view kOutsideText = "OUTSIDE-SECRET";

// Writes (or replaces) `name` in the open folder `folder`, wherever that folder is named now.
void put(int folder, const std::string& name, const std::string& content) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// One command of the table: its name and the arguments of its i-th run. `prepare` may put files
// into the real folder first (through its descriptor, never through the swapped name).
struct RaceCase {
  std::string command;
  std::function<Json(const std::string& swapped, int i)> arguments;
  std::function<void(int real_folder, int i)> prepare = [](int, int) {};
};

void PrintTo(const RaceCase& race, std::ostream* out) { *out << race.command; }

class VaultRace : public testing::RepositoryTest, public ::testing::WithParamInterface<RaceCase> {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    // Inside and outside hold files of the same names: a command that reaches through the link
    // finds them there.
    for (const std::string name : {"read.md", "w.md", "del.md", "r.md", "p.org", "p.csv", "img.png"}) {
      write("sub/" + name, "inside text\n");
      outside_.write(name, std::string(kOutsideText) + "\n");
    }
    fs::create_symlink(outside_.path(), at("link"));
    real_folder_ = ::open(at("sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real_folder_, 0);
  }

  void TearDown() override { ::close(real_folder_); }

  // Every entry below the outside folder with its content ("/" for folders, "->" for links).
  std::map<std::string, std::string> outside_state() const {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(outside_.path())) {
      const std::string name = fs::relative(entry.path(), outside_.path()).string();
      if (entry.is_symlink()) state[name] = "->" + fs::read_symlink(entry.path()).string();
      else if (entry.is_directory()) state[name] = "/";
      else state[name] = contents(entry.path());
    }
    return state;
  }

  // Exchanges the real folder "sub" and the link "link" to the outside folder, atomically.
  void swap_names() const {
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, at("sub").c_str(), AT_FDCWD, at("link").c_str(), RENAME_EXCHANGE),
              0);
  }

  testing::TempDir outside_;
  int real_folder_ = -1;
};

TEST_P(VaultRace, NothingOutsideIsTouchedOrShown) {
  const RaceCase& race = GetParam();
  const auto before = outside_state();
  const std::string swapped = at("sub");

  std::atomic<bool> swapping_done{false};
  std::thread swapper([&] {
    for (int i = 0; i < kSwaps; ++i) swap_names();
    if (fs::is_symlink(at("sub"))) swap_names();  // the real folder back under its name
    swapping_done = true;
  });
  int leaks = 0;
  for (int i = 0; i < kRuns || !swapping_done; ++i) {
    race.prepare(real_folder_, i);
    const auto answer = call(race.command, race.arguments(swapped, i));
    if (answer.value.dump().find(kOutsideText) != std::string::npos) ++leaks;
  }
  swapper.join();

  EXPECT_EQ(leaks, 0) << "replies carrying the outside text";
  EXPECT_EQ(outside_state(), before);
  EXPECT_FALSE(fs::is_symlink(at("sub")));
}

std::string numbered(const char* stem, int i) { return stem + std::to_string(i); }

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, VaultRace,
    ::testing::Values(
        RaceCase{"read_document", [](const std::string& sub, int) { return Json{{"path", sub + "/read.md"}}; }},
        RaceCase{"write_document",
                 [](const std::string& sub, int) { return Json{{"path", sub + "/w.md"}, {"content", "mine"}}; }},
        RaceCase{"write_document",
                 [](const std::string& sub, int i) {
                   return Json{{"path", sub + "/" + numbered("new", i) + ".md"}, {"content", "mine"}};
                 }},
        RaceCase{"write_binary_file",
                 [](const std::string& sub, int) {
                   return Json{{"path", sub + "/img.png"}, {"bytes", Json::array({1, 2, 3})}};
                 }},
        RaceCase{"create_document",
                 [](const std::string& sub, int i) { return Json{{"dir", sub}, {"name", numbered("c", i)}}; }},
        RaceCase{"create_document",
                 [](const std::string& sub, int i) {
                   // The folders of the name are made too: through "sub", which is swapped.
                   return Json{{"dir", fs::path(sub).parent_path().string()}, {"name", "sub/" + numbered("d", i) + "/n"}};
                 }},
        RaceCase{"create_directory",
                 [](const std::string& sub, int i) { return Json{{"dir", sub}, {"name", numbered("f", i)}}; }},
        RaceCase{"delete_document", [](const std::string& sub, int) { return Json{{"path", sub + "/del.md"}}; },
                 [](int real, int) { put(real, "del.md", "inside text\n"); }},
        RaceCase{"rename_path",
                 [](const std::string& sub, int) { return Json{{"path", sub + "/r.md"}, {"newName", "r2.md"}}; },
                 [](int real, int) {
                   ::unlinkat(real, "r2.md", 0);
                   put(real, "r.md", "inside text\n");
                 }},
        // An Org file goes through its converter and the parse cache; a CSV file is read as text
        // without the cache.
        RaceCase{"parse_document", [](const std::string& sub, int) { return Json{{"path", sub + "/p.org"}}; }},
        RaceCase{"reparse_document", [](const std::string& sub, int) { return Json{{"path", sub + "/p.org"}}; }},
        RaceCase{"parse_document", [](const std::string& sub, int) { return Json{{"path", sub + "/p.csv"}}; }}),
    [](const ::testing::TestParamInfo<RaceCase>& info) {
      return info.param.command + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace brenlo
