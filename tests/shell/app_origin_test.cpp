// The application's origin and what counts as one of its addresses.
#include <gtest/gtest.h>

#include "shell/app_origin.h"
#include "shell/opener.h"

namespace brenlo::shell {
namespace {

// Scheme and host are compared without regard to case, but the host has to match as a whole: a
// longer name that begins with it, a port or a user name makes it another origin. A leading slash
// on the page is optional and is not doubled.
TEST(AppOrigin, AddressesOfThePages) {
  EXPECT_EQ(app_url("index.html"), "brenlo://localhost/index.html");
  EXPECT_EQ(app_url("/splash.html?version=0.1.0"), "brenlo://localhost/splash.html?version=0.1.0");
  EXPECT_TRUE(is_app_origin_url("brenlo://localhost/index.html"));
  EXPECT_TRUE(is_app_origin_url("BRENLO://LocalHost/index.html"));
  EXPECT_TRUE(is_app_origin_url("brenlo://localhost"));
  EXPECT_FALSE(is_app_origin_url("brenlo://localhost.evil/index.html"));
  EXPECT_FALSE(is_app_origin_url("brenlo://localhost:8080/index.html"));
  EXPECT_FALSE(is_app_origin_url("brenlo://user@localhost/index.html"));
  EXPECT_FALSE(is_app_origin_url("https://localhost/index.html"));
}

// The path ends at the first "?" or "#", so a "?" inside the fragment does no harm, and an address
// without a path means "/". Decoding fails as a whole on a cut-off or non-hexadecimal escape, a
// zero byte or bytes that are not UTF-8. The result is then empty, which differs from the path
// "/".
TEST(AppOrigin, RequestPathsDropQueryAndFragmentAndDecode) {
  EXPECT_EQ(app_request_path("brenlo://localhost/splash.html?version=0.1.0"), "/splash.html");
  EXPECT_EQ(app_request_path("brenlo://localhost/a/b.js#x?y"), "/a/b.js");
  EXPECT_EQ(app_request_path("brenlo://localhost"), "/");
  EXPECT_EQ(app_request_path("brenlo://localhost/%E6%96%87.md"), "/文.md");
  EXPECT_EQ(app_request_path("brenlo://localhost/a%2"), std::nullopt);
  EXPECT_EQ(app_request_path("brenlo://localhost/a%zz"), std::nullopt);
  EXPECT_EQ(app_request_path("brenlo://localhost/a%00b"), std::nullopt);
  EXPECT_EQ(app_request_path("brenlo://localhost/%ff"), std::nullopt);
  EXPECT_EQ(app_request_path("https://localhost/index.html"), std::nullopt);
}

// A relative page is placed under the origin and a full address of the origin is kept as it is. A
// colon within the query does not make a scheme, but two leading slashes name another host and are
// refused.
TEST(AppOrigin, WindowsShowOnlyPagesOfTheApplication) {
  EXPECT_EQ(window_page_url("mdview.html?path=C%3A%2Fa.md"), "brenlo://localhost/mdview.html?path=C%3A%2Fa.md");
  EXPECT_EQ(window_page_url("/pdfannot/index.html?x=a:b"), "brenlo://localhost/pdfannot/index.html?x=a:b");
  EXPECT_EQ(window_page_url("brenlo://localhost/index.html"), "brenlo://localhost/index.html");
  for (const char* refused : {"https://example.com/", "//example.com/x", "javascript:alert(1)", "file:///etc/passwd",
                              "data:text/html,x", "brenlo://other/index.html"}) {
    EXPECT_EQ(window_page_url(refused), std::nullopt) << refused;
  }
}

// Of the about: addresses, blank and srcdoc pass while about:config does not, so the scheme alone
// does not decide.
TEST(AppOrigin, NavigationStaysOnTheOrigin) {
  EXPECT_TRUE(navigation_allowed("brenlo://localhost/index.html#/docs"));
  EXPECT_TRUE(navigation_allowed("about:blank"));
  EXPECT_TRUE(navigation_allowed("about:srcdoc"));
  for (const char* refused : {"https://example.com/", "file:///tmp/a.html", "about:config", "data:text/html,x",
                              "brenlo://localhost.example/x"}) {
    EXPECT_FALSE(navigation_allowed(refused)) << refused;
  }
}

// The reason goes at the end of the query and before the fragment, so the page's own place
// survives. An earlier "restored", with or without a value, is replaced, and empty parameters
// disappear: "?restored&&x=1#/" becomes "?x=1&restored=memory#/". The name must match in full, so
// "restoredx" stays.
TEST(AppOrigin, ARestoredPageSaysWhyInItsQueryAndKeepsItsPlace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"brenlo://localhost/index.html", "brenlo://localhost/index.html?restored=memory"},
      {"brenlo://localhost/index.html#/docs?file=a.md&src=local",
       "brenlo://localhost/index.html?restored=memory#/docs?file=a.md&src=local"},
      {"brenlo://localhost/mdview.html?path=%2Fv%2Fa.md&src=local#intro",
       "brenlo://localhost/mdview.html?path=%2Fv%2Fa.md&src=local&restored=memory#intro"},
      {"brenlo://localhost/mdview.html?restored=ended&path=a&restoredx=1",
       "brenlo://localhost/mdview.html?path=a&restoredx=1&restored=memory"},
      {"brenlo://localhost/index.html?restored&&x=1#/", "brenlo://localhost/index.html?x=1&restored=memory#/"},
  };
  for (const auto& [url, restored] : cases) EXPECT_EQ(restored_page_url(url, "memory"), restored) << url;
}

// The scheme decides, in either case. Files, scripts and the application's own pages are refused,
// as is text without a scheme.
TEST(Opener, TakesOnlyWebMailAndPhoneAddresses) {
  for (const char* url : {"https://example.com/a", "http://x", "HTTPS://X", "mailto:a@b.c", "tel:+123"}) {
    EXPECT_TRUE(opener_accepts_url(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "brenlo://localhost/index.html",
                          "smb://host/share", "example.com", ""}) {
    EXPECT_FALSE(opener_accepts_url(url)) << url;
  }
}

// Slashes, letters, digits and "-._~" stay as they are. Other bytes are escaped one by one, so a
// Chinese character takes three escapes, and "#" becomes %23 because it would otherwise start a
// fragment.
TEST(Opener, FileAddressesEncodeEveryUnusualByte) {
  EXPECT_EQ(file_uri_for_path("/tmp/a b/笔记#1.md"), "file:///tmp/a%20b/%E7%AC%94%E8%AE%B0%231.md");
  EXPECT_EQ(file_uri_for_path("/x/y_z-1.~"), "file:///x/y_z-1.~");
}

}  // namespace
}  // namespace brenlo::shell
