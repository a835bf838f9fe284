// A page's calls through the router, without a display: the replies and page scripts that the
// shell would hand to a webview are collected here by running the main loop's queue by hand.
#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "commands/bindings.h"
#include "lib/dispatch.h"
#include "shell/embedded_table.h"
#include "shell/ipc_router.h"
#include "shell/page_delivery.h"
#include "shell/shell_state.h"

namespace brenlo::shell {
namespace {

std::mutex scripts_mutex;
std::vector<std::pair<std::string, std::string>> page_scripts;  // (window, script)

// A window of this label has been closed: it takes no script.
constexpr std::string_view kClosedWindow = "closed";

bool record_script(std::string_view label, std::string_view script) {
  if (label == kClosedWindow) return false;
  std::lock_guard lock(scripts_mutex);
  page_scripts.emplace_back(label, script);
  return true;
}

class Router : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_all_commands();
    ShellState& state = shell_state();
    state.app = new AppContext;
    state.context = new ShellAppContext(*build_app_context(embedded_table()));
    set_page_script_sink(record_script);
  }

  void SetUp() override {
    shell_state().events = {};
    std::lock_guard lock(scripts_mutex);
    page_scripts.clear();
  }

  static std::string message(const std::string& command, const Json& args = Json::object(),
                             std::string key = shell_state().context->ipc_key) {
    return dump_compact(Json{{"key", key}, {"cmd", command}, {"args", args}});
  }

  // Sends one message as window `label` and runs the main loop until the reply comes.
  static Json call(const std::string& label, const std::string& text) {
    std::optional<std::string> envelope;
    handle_page_message(label, text, [&](const std::string& reply) { envelope = reply; });
    for (int i = 0; i < 100000 && !envelope; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(envelope.has_value());
    return envelope ? Json::parse(*envelope) : Json();
  }

  static void run_pending_tasks() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

TEST_F(Router, AppCommandsAnswerWithTheirReply) {
  const Json reply = call("main", message("ping"));
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["value"]["message"], "pong from Brenlo desktop backend");
}

TEST_F(Router, UnknownCommandsAnswerWithTheShellText) {
  const Json reply = call("mdview-1", message("nope"));
  EXPECT_EQ(reply, (Json{{"ok", false}, {"value", "Command nope not found"}}));
  EXPECT_EQ(call("main", message("window|fly"))["value"], "Command window|fly not found");
}

TEST_F(Router, AMessageWithoutTheProcessKeyIsRefused) {
  const Json reply = call("main", message("ping", Json::object(), "guessed-key"));
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["value"], "IPC refused: the calling page is not one of the application's pages");
  EXPECT_EQ(call("main", "not json")["ok"], false);
}

TEST_F(Router, BuiltInCommandsFollowTheCallersCapability) {
  const Json refused = call("splash", message("window|minimize"));
  EXPECT_EQ(refused["value"], "Command window|minimize is not allowed in window \"splash\"");
  EXPECT_EQ(call("mdview-2", message("webview|create_webview_window", {{"label", "x"}, {"url", "index.html"}}))["value"],
            "Command webview|create_webview_window is not allowed in window \"mdview-2\"");
  // Allowed, and it reaches the windows: there are none in this test.
  EXPECT_EQ(call("main", message("window|get_all_windows")), (Json{{"ok", true}, {"value", Json::array()}}));
}

TEST_F(Router, EventsEmittedToALabelReachOnlyThatWindow) {
  for (const auto& [window, handler] : {std::pair{"main", 1}, {"mdview-a", 7}, {"mdview-b", 9}}) {
    ASSERT_EQ(call(window, message("event|listen", {{"event", "note-saved"}, {"handler", handler}}))["ok"], true);
  }
  ASSERT_EQ(call("main", message("event|emit_to", {{"target", "mdview-a"}, {"event", "note-saved"}, {"payload", "x"}}))["ok"],
            true);
  ASSERT_EQ(page_scripts.size(), 1u);
  EXPECT_EQ(page_scripts[0].first, "mdview-a");
  EXPECT_EQ(page_scripts[0].second, R"(window.__BRENLO_DELIVER__&&window.__BRENLO_DELIVER__.event([7],"x"))");

  page_scripts.clear();
  ASSERT_EQ(call("mdview-b", message("event|emit", {{"event", "note-saved"}}))["ok"], true);
  EXPECT_EQ(page_scripts.size(), 3u);
}

TEST_F(Router, PagesCannotForgeTheShellsOwnEvents) {
  const Json reply = call("main", message("event|emit", {{"event", "brenlo://close-requested"}}));
  EXPECT_EQ(reply["ok"], false);
}

TEST_F(Router, ChannelMessagesFromManyThreadsReachThePageNumberedInPostingOrder) {
  const ChannelOpener open = page_channel_opener("main");
  EXPECT_FALSE(open(Json("not a channel")).has_value());
  const std::optional<Channel> channel = open(Json("__CHANNEL__:5"));
  ASSERT_TRUE(channel.has_value());
  EXPECT_EQ(channel->id, 5u);

  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&channel, t] {
      for (int i = 0; i < kPerThread; ++i) channel->send(Json{{"thread", t}, {"i", i}});
    });
  }
  for (std::thread& sender : senders) sender.join();
  run_pending_tasks();

  ASSERT_EQ(page_scripts.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<int> last_of_thread(kThreads, -1);
  std::vector<bool> index_seen(kThreads * kPerThread, false);
  for (const auto& [window, script] : page_scripts) {
    EXPECT_EQ(window, "main");
    // "...channel(5,<index>,{json})": every index once; each sender's messages keep their order.
    const auto open_paren = script.find("channel(5,") + 10;
    const auto comma = script.find(',', open_paren);
    index_seen.at(std::stoul(script.substr(open_paren, comma - open_paren))) = true;
    const Json message = Json::parse(script.substr(comma + 1, script.size() - comma - 2));
    EXPECT_EQ(message["i"].get<int>(), last_of_thread[message["thread"].get<int>()] + 1);
    last_of_thread[message["thread"].get<int>()] = message["i"].get<int>();
  }
  EXPECT_EQ(std::count(index_seen.begin(), index_seen.end(), true), kThreads * kPerThread);
}

TEST_F(Router, PostingToAChannelOfAClosedWindowFailsOnceThatIsKnown) {
  const std::optional<Channel> open = page_channel_opener("main")(Json("__CHANNEL__:1"));
  const std::optional<Channel> closed = page_channel_opener(std::string(kClosedWindow))(Json("__CHANNEL__:2"));
  ASSERT_TRUE(open && closed);
  // A post is queued for the main thread, which learns there that the window is gone.
  EXPECT_TRUE(closed->send(Json(1)));
  EXPECT_TRUE(open->send(Json(1)));
  run_pending_tasks();
  EXPECT_FALSE(closed->send(Json(2)));
  EXPECT_TRUE(open->send(Json(2)));
  run_pending_tasks();
  EXPECT_EQ(page_scripts.size(), 2u);
}

}  // namespace
}  // namespace brenlo::shell
