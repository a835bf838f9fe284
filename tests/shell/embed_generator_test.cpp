// The build step that embeds the front end (scripts/embed-files.mjs), run on small folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "lib/json.h"
#include "script_hash.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::sha256_source;

// Runs the generator; answers its exit status.
int run_generator(const std::string& arguments) {
  // Both macros must expand to string literals, as the source folder is joined to the script's
  // path at compile time. The shell splits the arguments at spaces, so paths passed in must not
  // contain any. Error output is dropped because one test expects a failure.
  const std::string command = std::string(BRENLO_NODE) + " " + BRENLO_SOURCE_DIR "/scripts/embed-files.mjs " +
                              arguments + " 2>/dev/null";
  // system returns a wait status, from which the exit code has to be extracted. A shell that
  // cannot find the program exits with 127, so that counts as a failed run too.
  return WEXITSTATUS(std::system(command.c_str()));
}

// The runs whose manifest is read here pass --manifest.
Json read_manifest(const testing::TempDir& out) {
  std::ifstream file(out / "manifest.json");
  return Json::parse(file);
}

TEST(EmbedGenerator, HashesEveryScriptFileAndEachPagesInlineScripts) {
  testing::TempDir dist;
  testing::TempDir out;
  // The line feeds and spaces around the code are part of what is hashed; trimming them would give
  // a hash that does not match the script element's content.
  const std::string inline_one = "\n  window.a = 1;\n";
  const std::string inline_two = "console.log('两')";
  // The page has an external script, an inline one and one in an uppercase tag with an attribute.
  // Just the last two belong to the page's inline hashes.
  dist.write("index.html", "<html><script src=\"assets/app.js\"></script><script>" + inline_one +
                               "</script><SCRIPT type=\"module\">" + inline_two + "</SCRIPT></html>");
  dist.write("assets/app.js", "export const a = 1;\n");
  dist.write("pdfannot/static/worker.mjs", "self.onmessage = () => {};");
  dist.write("assets/style.css", "body{}");
  dist.write("plain.html", "<p>no scripts</p>");
  ASSERT_EQ(run_generator("--out " + out.path().string() + " --dist " + dist.path().string() + " --manifest"), 0);

  const Json manifest = read_manifest(out);
  std::vector<std::string> paths;
  for (const Json& file : manifest["files"]) paths.push_back(file["path"]);
  // Files are listed by path in sorted order, not in the order in which they were written above.
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/app.js", "/assets/style.css", "/index.html", "/pdfannot/static/worker.mjs",
                                             "/plain.html"}));
  // Both .js and .mjs files count as scripts, in path order; the style sheet is listed as a file
  // but has no hash here.
  EXPECT_EQ(manifest["scriptHashes"], (Json{sha256_source("export const a = 1;\n"),
                                            sha256_source("self.onmessage = () => {};")}));
  EXPECT_EQ(manifest["pages"]["/index.html"], (Json{sha256_source(inline_one), sha256_source(inline_two)}));
  // A page without scripts still has its entry, with an empty list.
  EXPECT_EQ(manifest["pages"]["/plain.html"], Json::array());
  EXPECT_TRUE(std::filesystem::exists(out / "embedded_files.S"));
  EXPECT_TRUE(std::filesystem::exists(out / "embedded_table.cpp"));
}

TEST(EmbedGenerator, ChangingOneByteOfAScriptChangesItsHash) {
  testing::TempDir dist;
  testing::TempDir out;
  dist.write("a.js", "let x = 1;");
  ASSERT_EQ(run_generator("--out " + out.path().string() + " --dist " + dist.path().string() + " --manifest"), 0);
  const Json before = read_manifest(out)["scriptHashes"];
  dist.write("a.js", "let x = 2;");
  // The second run uses the same output folder, so it also has to replace the manifest of the
  // first.
  ASSERT_EQ(run_generator("--out " + out.path().string() + " --dist " + dist.path().string() + " --manifest"), 0);
  const Json after = read_manifest(out)["scriptHashes"];
  EXPECT_NE(before, after);
  // Comparing with the expected value as well rules out a hash that merely differs between runs.
  EXPECT_EQ(after, Json{sha256_source("let x = 2;")});
}

// The --dist folder does not exist, so the files come from the fallback folders, one from each,
// which makes two.
TEST(EmbedGenerator, WithoutTheBuildOutputTheFallbackFoldersAreMerged) {
  testing::TempDir placeholder;
  testing::TempDir public_files;
  testing::TempDir out;
  placeholder.write("index.html", "<p>placeholder</p>");
  public_files.write("splash.js", "1");
  const std::string fallbacks = " --fallback " + placeholder.path().string() + " --fallback " + public_files.path().string();
  ASSERT_EQ(run_generator("--out " + out.path().string() + " --dist /nonexistent/dist" + fallbacks + " --manifest"), 0);
  EXPECT_EQ(read_manifest(out)["files"].size(), 2u);

  // Now index.html is in both folders. The generator has to fail instead of choosing one, since
  // either choice would silently hide the other file.
  public_files.write("index.html", "<p>twice</p>");
  EXPECT_NE(run_generator("--out " + out.path().string() + fallbacks), 0) << "a path in two folders is a mistake";
}

}  // namespace
}  // namespace brenlo
