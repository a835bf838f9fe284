// The texts between a page's bridge script and the shell.
#include <gtest/gtest.h>

#include "shell/page_protocol.h"

namespace brenlo::shell {
namespace {

// Checks the texts that pass both ways between page script and shell. JSON from the page goes
// through read_page_message, which gives a key, a command and optional parts, or nothing at all.
// Results return as envelopes, or as scripts that call a hook on the page. Apart from one envelope
// that is parsed back, output is compared as exact text, so field order and spacing matter.
TEST(PageProtocol, ReadsAWellFormedMessage) {
  const auto message = read_page_message(R"({"key":"k1","cmd":"ping","args":{"a":1}})");
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->key, "k1");
  EXPECT_EQ(message->command, "ping");
  EXPECT_EQ(message->args["a"], 1);
  const auto without_args = read_page_message(R"({"key":"k1","cmd":"ping"})");
  ASSERT_TRUE(without_args.has_value());
  EXPECT_TRUE(without_args->args.is_object());
  EXPECT_FALSE(without_args->memory_reply.has_value());
  const auto in_memory = read_page_message(R"({"key":"k1","cmd":"ping","memoryReply":12})");
  ASSERT_TRUE(in_memory.has_value());
  EXPECT_EQ(in_memory->memory_reply, 12u);
}

TEST(PageProtocol, RefusesMalformedMessages) {
  // Each text breaks one rule: a missing key, a wrong type, args that is no object, or a
  // memoryReply that is a string or negative.
  for (const char* text : {"", "[]", "{", R"({"cmd":"ping"})", R"({"key":"k","cmd":7})", R"({"key":1,"cmd":"ping"})",
                           R"({"key":"k","cmd":"ping","args":[1]})", R"({"key":"k","cmd":"ping","args":"x"})",
                           R"({"key":"k","cmd":"ping","memoryReply":"1"})", R"({"key":"k","cmd":"ping","memoryReply":-1})"}) {
    EXPECT_FALSE(read_page_message(text).has_value()) << text;
  }
}

TEST(PageProtocol, EnvelopesCarryTheValueOrTheErrorText) {
  EXPECT_EQ(reply_envelope(true, R"({"x":1})"), R"({"ok":true,"value":{"x":1}})");
  EXPECT_EQ(reply_envelope(false, R"("bad")"), R"({"ok":false,"value":"bad"})");
  EXPECT_EQ(error_envelope("Command nope not found"), R"({"ok":false,"value":"Command nope not found"})");
  // Parsed back instead of compared as text, so the check holds however the quote, backslash and
  // non-ASCII characters are escaped.
  EXPECT_EQ(Json::parse(error_envelope("引号\"与\\反斜杠"))["value"], "引号\"与\\反斜杠");
}

TEST(PageProtocol, ChannelReferencesAreTheMarkerAndADecimalId) {
  EXPECT_EQ(channel_reference_id(Json("__CHANNEL__:42")), 42u);
  EXPECT_EQ(channel_reference_id(Json("__CHANNEL__:18446744073709551615")), 18446744073709551615ull);
  // The last value has twenty nines, above the 64-bit maximum accepted just before, so it must
  // give nullopt and not a wrapped id.
  for (const Json& value : {Json("__CHANNEL__:"), Json("__CHANNEL__:4x"), Json("__CHANNEL__:-1"),
                            Json("__channel__:1"), Json(42), Json(nullptr), Json("__CHANNEL__:99999999999999999999")}) {
    EXPECT_EQ(channel_reference_id(value), std::nullopt) << value.dump();
  }
}

TEST(PageProtocol, DeliveryScriptsCallThePageHook) {
  // The leading && makes the script do nothing in a page where the hook is not defined.
  EXPECT_EQ(channel_delivery_script(3, 0, Json{{"kind", "delta"}}),
            R"(window.__BRENLO_DELIVER__&&window.__BRENLO_DELIVER__.channel(3,0,{"kind":"delta"}))");
  const std::uint64_t handlers[] = {1, 9};
  EXPECT_EQ(event_delivery_script(handlers, Json("dark")),
            R"(window.__BRENLO_DELIVER__&&window.__BRENLO_DELIVER__.event([1,9],"dark"))");
}

}  // namespace
}  // namespace brenlo::shell
