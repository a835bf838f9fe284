/*
 * Seals texts into `enc:v1:` values and opens them again, with the key kept as secret.key in the
 * folder passed to each call. A value opens only with the same key and the same field name;
 * anything else reads as std::nullopt. Sealing creates the key file when there is none, while
 * opening leaves the folder as it is.
 */
#include "platform/secret_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::TempDir;

// The mask drops the file type bits that st_mode also holds, so the result compares directly with
// a value such as 0600.
mode_t permissions(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(SecretBox, RoundTripsUnderTheFieldItWasSealedFor) {
  TempDir folder;
  for (const std::string& plain : {std::string(), std::string("tok-123"), std::string("密钥🔑"), std::string(5000, 'x')}) {
    const auto sealed = protect_secret(plain, "token", folder.path());
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_TRUE(sealed->starts_with("enc:v1:"));
    // find() reports an empty text at position 0 of any string, so this check would always fail
    // for the empty secret.
    if (!plain.empty()) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    // An empty secret must come back as a present empty string, which is not equal to
    // std::nullopt.
    EXPECT_EQ(unprotect_secret(*sealed, "token", folder.path()), plain);
    EXPECT_EQ(unprotect_secret(*sealed, "api_key", folder.path()), std::nullopt) << "bound to its field";
  }
}

TEST(SecretBox, SealsTheSameTextDifferentlyEachTime) {
  TempDir folder;
  // Both calls use one folder and so one key; the difference has to come from the sealing itself.
  EXPECT_NE(*protect_secret("same", "token", folder.path()), *protect_secret("same", "token", folder.path()));
}

TEST(SecretBox, KeyFileIsPrivateAndMadeOnlyWhenSealing) {
  TempDir parent;
  const auto folder = parent.path() / "app";
  std::filesystem::create_directory(folder);
  // Starts open to others, so that the 0700 below proves that sealing tightens the folder.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  EXPECT_EQ(unprotect_secret("enc:v1:AAAA", "token", folder), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder / "secret.key")) << "reading never creates the key";

  ASSERT_TRUE(protect_secret("x", "token", folder));
  EXPECT_EQ(std::filesystem::file_size(folder / "secret.key"), 32u);
  EXPECT_EQ(permissions(folder / "secret.key"), 0600u);
  EXPECT_EQ(permissions(folder), 0700u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file left";
}

TEST(SecretBox, AnotherKeyOrATamperedValueReadsAsAbsent) {
  TempDir first;
  TempDir second;
  const std::string sealed = *protect_secret("secret", "token", first.path());
  // Gives the second folder a key of its own. Without it the next check would fail to open the
  // value for want of a key, not because the key is a different one.
  ASSERT_TRUE(protect_secret("other", "token", second.path()));
  EXPECT_EQ(unprotect_secret(sealed, "token", second.path()), std::nullopt);

  // One character changed in the middle, and the unused low bits of the last one set.
  std::string tampered = sealed;
  // Swaps to "B" if the character is already "A", so the value is sure to change.
  tampered[sealed.size() / 2] = tampered[sealed.size() / 2] == 'A' ? 'B' : 'A';
  std::string padded = sealed;
  char& last = padded[padded.find('=') - 1];
  last = last == 'A' ? 'B' : 'A';
  for (const std::string& bad : {tampered, padded, std::string("enc:v1:"), std::string("enc:v1:not base64!"),
                                 std::string("enc:v1:AAAA"), std::string("plain text")}) {
    EXPECT_EQ(unprotect_secret(bad, "token", first.path()), std::nullopt) << bad;
  }
}

TEST(SecretBox, ADamagedKeyFileIsNeitherUsedNorReplaced) {
  TempDir folder;
  // Five bytes instead of 32. Replacing the file would lose whatever the old key had sealed, so
  // sealing must fail instead.
  folder.write("secret.key", "short");
  const auto sealed = protect_secret("x", "token", folder.path());
  EXPECT_FALSE(sealed);
  std::string content;
  std::ifstream(folder / "secret.key") >> content;
  EXPECT_EQ(content, "short");
}

}  // namespace
}  // namespace brenlo
