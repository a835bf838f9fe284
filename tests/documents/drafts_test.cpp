/*
 * Checks how unsent notes are kept as one JSON file each in the drafts folder of an isolated home.
 * The id is a hash of project and path and also names the file, so saving the same note again
 * overwrites it. Some tests save through the command and inspect the file; others put hand-made
 * files in the folder and see which ones the list accepts and in what order. The project comes
 * from the saved app configuration.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/drafts.h"
#include "config/app_config.h"
#include "support/call_command.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;

class Drafts : public ::testing::Test {
 protected:
  // Writes the configuration to disk, so it must run before the save command that is to pick up
  // the project.
  void configure_project(std::optional<std::string> project_id) {
    AppConfig config;
    config.remote.project_id = std::move(project_id);
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  fs::path folder() const { return home_.app_dir() / "drafts"; }

  // Bypasses the save command so that malformed files can be planted. The temporary stream closes
  // at the end of its statement, so the text is on disk before anything is listed.
  void put(const std::string& name, const std::string& text) {
    fs::create_directories(folder());
    std::ofstream(folder() / name, std::ios::binary) << text;
  }

  testing::Answer call(const std::string& name, Json payload) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  // A discarded value leaves projectId out of the payload, whereas null sends the key with a null
  // value. The paths come back in the order of the answer.
  std::vector<std::string> listed_paths(const Json& project_id) {
    Json payload = Json::object();
    if (!project_id.is_discarded()) payload["projectId"] = project_id;
    const auto answer = call("list_offline_drafts", payload);
    EXPECT_TRUE(answer.ok) << answer.error_text();
    std::vector<std::string> paths;
    for (const Json& draft : answer.value) paths.push_back(draft["path"].get<std::string>());
    return paths;
  }

  testing::IsolatedHome home_;
  AppContext app_;
};

// Fixed ids guard the hash: if it changed, a later save would miss the file written under the
// former name. The trailing space in "p1 " gives another id, so the project is not trimmed.
TEST_F(Drafts, IdsHashProjectAndPath) {
  EXPECT_EQ(draft_id("", "a.md"), "155b95dc250c4177");
  EXPECT_EQ(draft_id("p1", "notes/日记.md"), "34a7b142f1ac4be1");
  EXPECT_EQ(draft_id("p1 ", "notes/日记.md"), "1190a55e0334ee75");
}

TEST_F(Drafts, ASecondSaveOfTheSameNoteReplacesTheFirst) {
  configure_project("p1");
  const auto first = call("save_offline_draft", {{"path", "notes/日记.md"}, {"content", "first"}});
  const auto second = call("save_offline_draft", {{"path", "notes/日记.md"}, {"content", "second text"}});
  ASSERT_TRUE(first.ok && second.ok) << first.error_text() << second.error_text();
  // The size is 11, the bytes of "second text". The time depends on the clock and is therefore
  // taken from the answer itself.
  EXPECT_EQ(second.value.dump(), Json({{"id", "34a7b142f1ac4be1"},
                                       {"project_id", "p1"},
                                       {"path", "notes/日记.md"},
                                       {"size", 11},
                                       {"created_at", second.value["created_at"]}})
                                     .dump());
  EXPECT_EQ(first.value["id"], second.value["id"]);

  std::vector<fs::path> files{fs::directory_iterator(folder()), fs::directory_iterator()};
  // One file after two saves shows both the replacement and that no temporary file stays behind.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "34a7b142f1ac4be1.json");
  const auto stored = read_draft_record(files[0]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->content, "second text");
  std::ifstream in(files[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // These 30 characters pin the two-space indent and id as the first key.
  EXPECT_EQ(text.substr(0, 30), "{\n  \"id\": \"34a7b142f1ac4be1\",\n");
}

// No project is configured here, so the id equals that of an empty project. Empty content is a
// valid draft of size 0.
TEST_F(Drafts, WithoutAProjectTheIdHashesAColonAndThePath) {
  const auto saved = call("save_offline_draft", {{"path", "a.md"}, {"content", ""}});
  ASSERT_TRUE(saved.ok) << saved.error_text();
  EXPECT_EQ(saved.value["id"], "155b95dc250c4177");
  EXPECT_EQ(saved.value["project_id"], "");
  EXPECT_EQ(saved.value["size"], 0);
}

// Accepted are objects with the five fields, even with an unknown extra one, and arrays of the
// five values in order. Skipped without an error are other file endings, capitals included,
// missing or repeated keys, an id that is a number, text after the JSON, and an array of four
// values.
TEST_F(Drafts, TheListFiltersByProjectSkipsUnreadableFilesAndPutsTheNewestFirst) {
  const auto stored = [](std::string id, std::string project, std::string path, std::string at) {
    return dump_pretty(to_json(DraftRecord{id, project, path, "text", at}));
  };
  put("1.json", stored("1", "p1", "old.md", "2026-01-01 00:00:00 UTC"));
  put("2.json", stored("2", "p1", "new.md", "2026-03-01 00:00:00 UTC"));
  put("3.json", stored("3", "", "none.md", "2026-02-01 00:00:00 UTC"));
  put("4.json", R"(["4", "p2", "array.md", "text", "2026-02-15 00:00:00 UTC"])");
  put("5.json", R"({"id": "5", "extra": [1], "project_id": "p1", "path": "extra.md", "content": "",
                    "created_at": "2026-01-15 00:00:00 UTC"})");
  put("x.JSON", stored("6", "p1", "capitals.md", "2026-01-02 00:00:00 UTC"));
  put("notes.txt", stored("7", "p1", "txt.md", "2026-01-02 00:00:00 UTC"));
  put("only-id.json", R"({"id": "8"})");
  put("doubled.json", R"({"id": "9", "id": "9", "project_id": "p1", "path": "doubled.md", "content": "",
                         "created_at": "2026-01-03 00:00:00 UTC"})");
  put("number.json", R"({"id": 10, "project_id": "p1", "path": "number.md", "content": "",
                         "created_at": "2026-01-03 00:00:00 UTC"})");
  put("trailing.json", stored("11", "p1", "trailing.md", "2026-01-03 00:00:00 UTC") + " x");
  put("short.json", R"(["12", "p1", "short.md", "text"])");
  put("broken.json", "{");

  // Newest first by created_at: 1 March, 15 February, 1 February, 15 January, 1 January.
  EXPECT_EQ(listed_paths(Json(Json::value_t::discarded)),
            (std::vector<std::string>{"new.md", "array.md", "none.md", "extra.md", "old.md"}));
  EXPECT_EQ(listed_paths(nullptr), (std::vector<std::string>{"new.md", "array.md", "none.md", "extra.md", "old.md"}));
  EXPECT_EQ(listed_paths("p1"), (std::vector<std::string>{"new.md", "extra.md", "old.md"}));
  // An empty string is a filter of its own and finds drafts without a project, while null and a
  // missing key mean no filter.
  EXPECT_EQ(listed_paths(""), std::vector<std::string>{"none.md"});
  EXPECT_EQ(listed_paths("P1"), std::vector<std::string>{});
}

// Listing before any save is no error, and the folder is expected to exist afterwards.
TEST_F(Drafts, TheListOfANewUserIsEmpty) {
  EXPECT_EQ(listed_paths(nullptr), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(folder()));
}

// The id becomes a file name, so the digit check keeps "../a" from leading out of the folder.
// Sixteen digits pass and seventeen fail; capitals are kept as given, and the space in "12 " is
// not trimmed.
TEST_F(Drafts, DraftIdsAreOneToSixteenHexDigits) {
  const fs::path base = "/drafts";
  for (const char* good : {"0", "abcdef0123456789", "ABCDEF"}) {
    const auto file = draft_file_path(base, good);
    ASSERT_TRUE(file) << good;
    EXPECT_EQ(*file, base / (std::string(good) + ".json"));
  }
  for (const char* bad : {"", "xyz", "0123456789abcdef0", "../a", "12 "}) {
    const auto file = draft_file_path(base, bad);
    ASSERT_FALSE(file) << bad;
    EXPECT_EQ(render_app_error(file.error()), "参数不合法：草稿 ID 不合法");
  }
}

}  // namespace
}  // namespace brenlo
