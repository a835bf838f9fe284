// Download page addresses: the URL parser's scheme and host, and the rule that a page must be
// https on one of the allowed hosts exactly.
#include <gtest/gtest.h>

#include <array>

#include "commands/update.h"
#include "commands/url_host.h"

namespace brenlo {
namespace {

// One row of the table below: an address and the scheme and host expected from it. The views point
// at string literals, which outlive the table.
struct ParseCase {
  std::string_view input;
  std::string_view scheme;
  std::string_view host;
};

TEST(UrlSchemeHostTest, NormalisesSchemeAndHostAsBrowsersDo) {
  const ParseCase cases[] = {
      {"https://brenlo.app/download", "https", "brenlo.app"},
      {"HTTPS://WWW.Brenlo.APP:8443/x?y#z", "https", "www.brenlo.app"},
      {" \x01https://brenlo.app/ \n", "https", "brenlo.app"},
      {"https://bren\tlo.ap\np/", "https", "brenlo.app"},
      {"https:brenlo.app", "https", "brenlo.app"},
      {"https:\\\\\\brenlo.app\\x", "https", "brenlo.app"},
      {"https://user:pw@evil.test@brenlo.app/", "https", "brenlo.app"},
      {"https://%62renlo.app/", "https", "brenlo.app"},
      {"https://\xEF\xBD\x82renlo\xE3\x80\x82\x61pp/", "https", "brenlo.app"},  // fullwidth b, ideographic stop
      {"https://b\xC3\xBC" "cher.example/", "https", "xn--bcher-kva.example"},
      {"https://brenlo.app./", "https", "brenlo.app."},
      {"https://a..b/", "https", "a..b"},
      {"https://0x7f.1/", "https", "127.0.0.1"},
      {"https://2130706433/", "https", "127.0.0.1"},
      {"https://017.0.0.1/", "https", "15.0.0.1"},
      {"https://[::1]:8080/", "https", "[::1]"},
      {"https://[2001:DB8:0:0:1:0:0:1]/", "https", "[2001:db8::1:0:0:1]"},
      {"https://[0:0:1:0:0:0:0:0]/", "https", "[0:0:1::]"},
      {"https://[::ffff:192.168.0.1]/", "https", "[::ffff:c0a8:1]"},
      {"http://brenlo.app:/", "http", "brenlo.app"},
      {"mailto:someone@brenlo.app", "mailto", ""},
      {"custom://Host.Example:1/", "custom", "Host.Example"},
      {"file:///etc/passwd", "file", ""},
      {"file://localhost/x", "file", ""},
  };
  for (const auto& [input, scheme, host] : cases) {
    const auto url = parse_url_scheme_host(input);
    // Stops the test at the first address that does not parse, since the checks below dereference
    // the result. The error is read only when there is one.
    ASSERT_TRUE(url.has_value()) << input << ": " << url.error();
    EXPECT_EQ(url->scheme, scheme) << input;
    EXPECT_EQ(url->host, host) << input;
  }
}

// Each row pairs an address with the exact reason expected. 99999 is above the highest port,
// 65535; 09 reads as octal but 9 is no octal digit; %2F decodes to a slash, which no domain may
// hold; 1https cannot be a scheme because a scheme starts with a letter, so the text counts as
// relative.
TEST(UrlSchemeHostTest, RefusesAddressesThatDoNotParse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "relative URL without a base"},
      {"brenlo.app/download", "relative URL without a base"},
      {"/download", "relative URL without a base"},
      {"1https://brenlo.app/", "relative URL without a base"},
      {"https://", "empty host"},
      {"https:///", "empty host"},
      {"https://?q", "empty host"},
      {"https://user@/x", "empty host"},
      {"https://:443/", "empty host"},
      {"https://brenlo.app:99999/", "invalid port number"},
      {"https://brenlo.app:8a/", "invalid port number"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://1.2.3.4.5/", "invalid IPv4 address"},
      {"https://09.1/", "invalid IPv4 address"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"https://[::1::]/", "invalid IPv6 address"},
      {"https://[::1.2.3.04]/", "invalid IPv6 address"},
      {"https://exa mple.com/", "invalid domain character"},
      {"https://a%2Fb.com/", "invalid domain character"},
      {"https://xn--a.com/", "invalid international domain name"},
      {"https://\xFF.com/", "invalid international domain name"},
      {"custom://a b/", "invalid domain character"},
  };
  for (const auto& [input, reason] : cases) {
    const auto url = parse_url_scheme_host(input);
    // The host is streamed only when the parse wrongly succeeded, the one case in which there is a
    // host to show.
    ASSERT_FALSE(url.has_value()) << input << " parsed as host " << url->host;
    EXPECT_EQ(url.error(), reason) << input;
  }
}

// An empty expectation means the address is accepted. The port plays no part, so 8443 passes.
// Before an @ the allowed name is only a user name, and a trailing dot makes a different host.
// Refusals quote the address as given, not its normalised form.
TEST(DownloadPageUrlTest, AcceptsOnlyHttpsOnAnAllowedHost) {
  const std::array<std::string, 2> allowed{"brenlo.app", "www.brenlo.app"};
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://brenlo.app/download", ""},
      {"HTTPS://WWW.Brenlo.App:8443/x", ""},
      {"http://brenlo.app/download", "参数不合法：download.page_url 必须使用 HTTPS"},
      {"javascript:alert(1)", "参数不合法：download.page_url 必须使用 HTTPS"},
      {"https://dl.brenlo.app/x", "参数不合法：download.page_url 不在允许的主机白名单内：https://dl.brenlo.app/x"},
      {"https://brenlo.app.evil.test/", "参数不合法：download.page_url 不在允许的主机白名单内：https://brenlo.app.evil.test/"},
      {"https://brenlo.app@evil.test/", "参数不合法：download.page_url 不在允许的主机白名单内：https://brenlo.app@evil.test/"},
      {"https://Brenlo.app./", "参数不合法：download.page_url 不在允许的主机白名单内：https://Brenlo.app./"},
      {"brenlo.app/download", "参数不合法：download.page_url 不是合法 URL：relative URL without a base"},
  };
  for (const auto& [address, expected] : cases) {
    const auto valid = validate_download_page_url(address, allowed);
    // Turns success into an empty string, so accepted and refused rows share one comparison.
    EXPECT_EQ(valid ? std::string() : render_app_error(valid.error()), expected) << address;
  }
}

}  // namespace
}  // namespace brenlo
