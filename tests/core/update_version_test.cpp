// Release versions: what parses (and how it is written back), what is refused with which text,
// and the order that decides whether a published version is newer.
#include <gtest/gtest.h>

#include "commands/update_version.h"

namespace brenlo {
namespace {

// Parses a version the tests rely on being valid. A failure is recorded and the default version
// returned, so the calling test carries on without dereferencing an empty result.
ReleaseVersion parsed(std::string_view text) {
  auto version = parse_release_version(text);
  EXPECT_TRUE(version.has_value()) << text;
  return version.value_or(ReleaseVersion{});
}

// Leading v and V are dropped however many there are. Hyphens may stand inside identifiers, and
// build metadata may have leading zeros, as in 001. The long number is 2^64 - 1, the largest that
// fits.
TEST(ReleaseVersionTest, ParsesSemverAfterAnyLeadingVs) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0.1.0", "0.1.0"},
      {"v0.1.0", "0.1.0"},
      {"V0.1.0", "0.1.0"},
      {"vVv1.2.3-x-y.0+build-7", "1.2.3-x-y.0+build-7"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"1.0.0-0.a", "1.0.0-0.a"},
      {"1.0.0+001.0", "1.0.0+001.0"},
      {"1.0.0-rc.1+5", "1.0.0-rc.1+5"},
  };
  for (const auto& [text, canonical] : cases) EXPECT_EQ(canonical_version(parsed(text)), canonical) << text;
}

// The message quotes the whole input, so "vv" appears as typed although nothing is left of it
// after the prefix. Spaces are not trimmed, é is reported as one character rather than a byte, and
// 18446744073709551616 is one past the 64-bit limit.
TEST(ReleaseVersionTest, RefusesWhatSemverRefusesQuotingTheTextAsGiven) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "empty string, expected a semver version"},
      {"vv", "empty string, expected a semver version"},
      {"1.0", "unexpected end of input after minor version number"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.02.0", "invalid leading zero in minor version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1a.0.0", "unexpected character 'a' after major version number, expected '.'"},
      {"18446744073709551616.0.0", "value of major version number exceeds the largest 64-bit number"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a_b", "unexpected character '_' while parsing pre-release identifier"},
      {"1.0.0-é", "unexpected character 'é' while parsing pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a+b", "unexpected character '+' while parsing build metadata"},
  };
  for (const auto& [text, reason] : cases) {
    auto version = parse_release_version(text);
    ASSERT_FALSE(version.has_value()) << text;
    EXPECT_EQ(render_app_error(version.error()),
              "参数不合法：版本号 " + std::string(text) + " 不合法：" + std::string(reason));
  }
}

// Numeric identifiers compare as numbers, so beta.2 is below beta.11, and they rank below words. A
// pre-release number may exceed 64 bits and still sort before "a". Build text B precedes a, as in
// ASCII.
TEST(ReleaseVersionTest, RanksEachVersionBelowTheNext) {
  // Ascending: SemVer's own example of precedence, then the build-metadata tie-break.
  const std::string_view ascending[] = {
      "0.9.99",       "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.0+0",
      "1.0.0+00",     "1.0.0+2",      "1.0.0+10",      "1.0.0+10.0",       "1.0.0+10.a",
      "1.0.0+B",      "1.0.0+a",      "1.0.0+a.1",     "1.0.1-1",          "1.0.1-18446744073709551616",
      "1.0.1-a",      "1.0.1",        "1.1.0",         "2.0.0",
  };
  // Only neighbours are compared, 23 pairs for 24 entries, so a new version must be inserted at
  // its exact rank.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(compare_release_versions(parsed(ascending[i]), parsed(ascending[i + 1])) < 0)
        << ascending[i] << " < " << ascending[i + 1];
    // Asking in the opposite order catches a comparison that is not symmetric.
    EXPECT_TRUE(compare_release_versions(parsed(ascending[i + 1]), parsed(ascending[i])) > 0)
        << ascending[i + 1] << " > " << ascending[i];
  }
}

// The leading v does not count, but build metadata does: +1 and +01 differ here, although plain
// SemVer precedence ignores that part.
TEST(ReleaseVersionTest, EqualOnlyWhenTheTextsAgree) {
  EXPECT_TRUE(compare_release_versions(parsed("v1.2.3-rc.1+b.7"), parsed("1.2.3-rc.1+b.7")) == 0);
  EXPECT_TRUE(compare_release_versions(parsed("1.0.0"), parsed("V1.0.0")) == 0);
  EXPECT_TRUE(compare_release_versions(parsed("1.0.0+1"), parsed("1.0.0+01")) != 0);
}

}  // namespace
}  // namespace brenlo
