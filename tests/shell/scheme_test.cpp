// The application scheme against the program's own embedded table: every HTML page carries the
// exact policy with every script hash and a nonce made for that one response.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "script_hash.h"
#include "shell/app_origin.h"
#include "shell/embedded_files.h"
#include "shell/scheme.h"

namespace brenlo::shell {
namespace {

using testing::sha256_source;

// The script sources the policy must list, computed here from the expanded files themselves:
// every .js / .mjs file in table order, then the page's inline scripts in page order.
std::string expected_script_sources(const EmbeddedTable& table, const std::string& page) {
  std::string sources;
  for (const EmbeddedFile& file : table.files) {
    const std::string path(file.path);
    // The ending test is case-sensitive, and table order must be kept because the policy is later
    // compared as one whole string.
    if (!path.ends_with(".js") && !path.ends_with(".mjs")) continue;
    // Each source brings its own leading space, so the list can follow 'self' directly and an
    // empty list adds nothing.
    sources += " " + sha256_source(*expand_embedded_file(file));
  }
  const std::string html = *expand_embedded_file(*find_embedded_file(table, page));
  // Group 1 holds the attributes, group 2 the body. The lazy body stops at the nearest closing
  // tag, so two scripts give two matches, and [\s\S] also crosses line breaks.
  const std::regex inline_script(R"(<script\b([^>]*)>([\s\S]*?)</script\s*>)", std::regex::icase);
  // The iterator refers to both `html` and `inline_script` without copying them, so both must be
  // named variables that outlive the loop.
  for (auto it = std::sregex_iterator(html.begin(), html.end(), inline_script); it != std::sregex_iterator(); ++it) {
    // A script with a src attribute has no inline source to list. The whitespace before src keeps
    // an attribute such as data-src= from counting.
    if (std::regex_search((*it)[1].str(), std::regex(R"(\ssrc\s*=)", std::regex::icase))) continue;
    // The hash covers the exact bytes between the tags, line breaks and indentation included;
    // trimming them would give another hash.
    sources += " " + sha256_source((*it)[2].str());
  }
  return sources;
}

// An empty nonce leaves the nonce source out altogether; "abc" gives "'unsafe-inline' 'nonce-abc';
// img-src". Directive order and spacing count, since callers compare the full text.
std::string expected_policy(const std::string& script_sources, const std::string& nonce) {
  return "default-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'" +
         (nonce.empty() ? std::string() : " 'nonce-" + nonce + "'") +
         "; img-src 'self' data: https:; font-src 'self' data:; script-src 'self'" + script_sources +
         "; worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'";
}

// Gives the first style nonce, or "" when the page has none, which expected_policy takes as "no
// nonce source". str() copies the match, so the result does not depend on `html`.
std::string nonce_in(std::string_view html) {
  std::cmatch match;
  return std::regex_search(html.data(), html.data() + html.size(), match, std::regex(R"re(<style nonce="([A-Za-z0-9_-]+)")re")) ? match[1].str() : "";
}

TEST(AppScheme, SplashPageCarriesTheExactPolicyWithAFreshNoncePerLoad) {
  const EmbeddedTable table = embedded_table();
  const AppResponse first = serve_app_request(table, app_url("splash.html?version=0.1.0"));
  const AppResponse second = serve_app_request(table, app_url("splash.html"));
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(first.content_type, "text/html");

  const std::string nonce = nonce_in(first.body.bytes());
  // 16 bytes are 128 bits; at 6 bits a character that takes 22 characters without padding.
  ASSERT_EQ(nonce.size(), 22u) << "the placeholder must be replaced by a 16-byte token";
  EXPECT_EQ(first.content_policy, expected_policy(expected_script_sources(table, "/splash.html"), nonce));
  // The placeholder is itself 22 characters that nonce_in accepts, so the length alone does not
  // prove the replacement; this search does.
  EXPECT_EQ(first.body.bytes().find("__BRENLO_STYLE_NONCE__"), std::string::npos);

  const std::string next_nonce = nonce_in(second.body.bytes());
  EXPECT_NE(nonce, next_nonce);
  EXPECT_NE(second.content_policy.find("'nonce-" + next_nonce + "'"), std::string::npos);
  // The query does not change what is served: the bodies differ only in their nonce.
  std::string unified(second.body.bytes());
  // Only the first occurrence is swapped, so the comparison below also requires that the nonce
  // stands in the page just once.
  unified.replace(unified.find(next_nonce), next_nonce.size(), nonce);
  EXPECT_EQ(first.body.bytes(), unified);
}

TEST(AppScheme, EveryPageGetsEveryScriptHashAndANonceOnlyWithThePlaceholder) {
  const EmbeddedTable table = embedded_table();
  int pages = 0;
  for (const EmbeddedFile& file : table.files) {
    const std::string path(file.path);
    if (!path.ends_with(".html")) continue;
    ++pages;
    const AppResponse response = serve_app_request(table, app_url(path));
    ASSERT_EQ(response.status, 200) << path;
    const std::string nonce = nonce_in(response.body.bytes());
    EXPECT_EQ(response.content_policy, expected_policy(expected_script_sources(table, path), nonce)) << path;
  }
  // Without a lower bound the loop would pass on a table that holds no pages.
  EXPECT_GE(pages, 2) << "the main page and the splash page are always embedded";
}

TEST(AppScheme, FilesOtherThanPagesCarryNoPolicy) {
  const AppResponse script = serve_app_request(embedded_table(), app_url("splash.js"));
  ASSERT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript");
  EXPECT_TRUE(script.content_policy.empty());
  const AppResponse logo = serve_app_request(embedded_table(), app_url("brenlob.png"));
  ASSERT_EQ(logo.status, 200);
  EXPECT_EQ(logo.content_type, "image/png");
  // A PNG file starts with one non-ASCII byte followed by these three letters, hence the offset of
  // 1.
  EXPECT_EQ(logo.body.bytes().substr(1, 3), "PNG");
}

TEST(AppScheme, PathsOutsideTheTableAnswerNotFound) {
  // In order: an unknown name, a different letter case, a trailing slash, another host, another
  // scheme and an encoded NUL byte.
  for (const std::string& url : {app_url("no-such-page.html"), app_url("Splash.html"), app_url("splash.html/"),
                                std::string("brenlo://elsewhere/splash.html"), std::string("https://localhost/splash.html"),
                                app_url("splash%00.html")}) {
    const AppResponse response = serve_app_request(embedded_table(), url);
    EXPECT_EQ(response.status, 404) << url;
    EXPECT_TRUE(response.body.bytes().empty()) << url;
    EXPECT_TRUE(response.content_policy.empty()) << url;
  }
}

TEST(AppScheme, PercentEncodedPathsAreDecodedBeforeTheLookUp) {
  // %2E is an encoded dot, so this URL names splash.js.
  const AppResponse response = serve_app_request(embedded_table(), app_url("splash%2Ejs"));
  EXPECT_EQ(response.status, 200);
}

TEST(AppScheme, ContentTypesFollowTheExtension) {
  // The less obvious cases are an upper-case extension, a name without one, and a dot in a folder
  // name, which must not be taken for the file's extension.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},       {"/a/b.mjs", "text/javascript"},   {"/x.CSS", "text/css"},
      {"/f/font.woff2", "font/woff2"},    {"/cmaps/LICENSE", "application/octet-stream"},
      {"/i.svg", "image/svg+xml"},        {"/dir.v2/file", "application/octet-stream"},
      {"/w.wasm", "application/wasm"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace brenlo::shell
