// Look-up and expansion of embedded files, on a small table made here.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_origin.h"
#include "shell/embedded_files.h"
#include "shell/scheme.h"

namespace brenlo::shell {
namespace {

// Compresses short texts with Brotli, lays them out as table entries and checks three layers on
// top of each other: the look-up of a path, the expansion of the entry found, and the whole answer
// to a request with its content policy. A test builds its own SmallTable first, because the
// entries point into that object's buffers. Failures are planted in the table, as damaged bytes or
// a wrong recorded size, and followed up to the status a page would see.
std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the room in the buffer and comes back as the bytes written, to which the buffer is
  // then cut.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Members are initialised in the order they are declared, and the later ones take pointers and
// sizes from those above, so the order must stay.
struct SmallTable {
  std::string page = "<html><head><style nonce=\"__BRENLO_STYLE_NONCE__\"></style></head>"
                     "<script>a()</script><script src=\"x.js\"></script><p>__BRENLO_STYLE_NONCE__</p></html>";
  std::string script = "console.log(1)";
  std::vector<unsigned char> page_body = compress(page);
  std::vector<unsigned char> script_body = compress(script);
  std::vector<unsigned char> broken = {0x1b, 0x00, 0x00, 0x01};
  // The last field is the size after expansion: for /short.js it is 13, while its body expands to
  // the 14 characters of the script.
  std::vector<EmbeddedFile> files = {
      {"/broken.txt", broken.data(), broken.size(), 10},
      {"/page.html", page_body.data(), page_body.size(), page.size()},
      {"/short.js", script_body.data(), script_body.size(), script.size() - 1},  // expands past its size
      {"/x.js", script_body.data(), script_body.size(), script.size()},
  };
  std::vector<std::string_view> script_hashes = {"'sha256-one'", "'sha256-two'"};
  std::vector<std::string_view> page_hashes = {"'sha256-inline'"};
  std::vector<PageScriptHashes> pages = {{"/page.html", page_hashes}};
  EmbeddedTable table{files, script_hashes, pages};
};

TEST(EmbeddedFiles, FindsExactPathsOnly) {
  SmallTable small;
  EXPECT_NE(find_embedded_file(small.table, "/page.html"), nullptr);
  EXPECT_EQ(find_embedded_file(small.table, "/Page.html"), nullptr);
  EXPECT_EQ(find_embedded_file(small.table, "page.html"), nullptr);
  EXPECT_EQ(find_embedded_file(small.table, "/page.htm"), nullptr);
  EXPECT_EQ(find_embedded_file(small.table, ""), nullptr);
}

TEST(EmbeddedFiles, ExpandsToTheRecordedSizeOrNotAtAll) {
  SmallTable small;
  EXPECT_EQ(expand_embedded_file(*find_embedded_file(small.table, "/x.js")), small.script);
  EXPECT_EQ(expand_embedded_file(*find_embedded_file(small.table, "/short.js")), std::nullopt);
  EXPECT_EQ(expand_embedded_file(*find_embedded_file(small.table, "/broken.txt")), std::nullopt);
}

// An entry that is found but fails to expand gets the same 404 as a missing one, not a partial
// body.
TEST(EmbeddedFiles, AFileThatDoesNotExpandIsNotFound) {
  SmallTable small;
  EXPECT_EQ(serve_app_request(small.table, app_url("broken.txt")).status, 404);
  EXPECT_EQ(serve_app_request(small.table, app_url("short.js")).status, 404);
}

TEST(EmbeddedFiles, APageAddsItsInlineHashesAfterTheScriptFilesAndAPlaceholderGetsOneNonce) {
  SmallTable small;
  // The fragment must not keep the page from being found.
  const AppResponse response = serve_app_request(small.table, app_url("page.html#top"));
  ASSERT_EQ(response.status, 200);
  EXPECT_NE(response.content_policy.find("script-src 'self' 'sha256-one' 'sha256-two' 'sha256-inline';"),
            std::string::npos)
      << response.content_policy;
  // Skips the 7 characters of the search text to the nonce itself. The quote and the tag expected
  // right after it below prove that it is exactly 22 characters long.
  const auto at = response.body.bytes().find("nonce=\"") + 7;
  const std::string nonce(response.body.bytes().substr(at, 22));
  EXPECT_NE(response.content_policy.find("style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "';"), std::string::npos);
  EXPECT_NE(response.body.bytes().find("<p>" + nonce + "</p>"), std::string::npos) << "every placeholder is replaced";
  EXPECT_EQ(page_script_sources(small.table, "/x.js").size(), 2u) << "a path without an entry adds nothing";
}

}  // namespace
}  // namespace brenlo::shell
