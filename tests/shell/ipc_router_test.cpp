// A page's calls through the router, without a display: the replies, page scripts and memory
// files that the shell would hand to a webview are collected here by running the main loop's
// queue by hand.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "commands/bindings.h"
#include "lib/dispatch.h"
#include "shell/data_routes.h"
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

// A memory file handed to a page, as the page would find it.
struct HandedMemory {
  std::string label;
  std::uint64_t request = 0;
  std::uint64_t length = 0;
  std::string contents;  // read from the file
  int seals = 0;
  ino_t file = 0;
};
std::vector<HandedMemory> handed_memory;

// An annotation window that has gone: it takes no memory file.
constexpr std::string_view kGoneAnnotationWindow = "pdfannot-gone";

bool record_memory(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length) {
  if (label == kGoneAnnotationWindow) return false;
  struct stat status {};
  ::fstat(memory.get(), &status);
  std::string contents(static_cast<std::size_t>(status.st_size), '\0');
  EXPECT_EQ(::pread(memory.get(), contents.data(), contents.size(), 0), status.st_size);
  handed_memory.push_back(
      {std::string(label), request, length, std::move(contents), ::fcntl(memory.get(), F_GET_SEALS), status.st_ino});
  return true;
}

// The message of a channel delivery script "...channel(<id>,<index>,<message>)".
Json channel_message(const std::string& script) {
  const auto index_start = script.find(',', script.find("channel(")) + 1;
  const auto comma = script.find(',', index_start);
  return Json::parse(script.substr(comma + 1, script.size() - comma - 2));
}

class Router : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_all_commands();
    ShellState& state = shell_state();
    state.app = new AppContext;
    state.context = new ShellAppContext(*build_app_context(embedded_table()));
    set_page_script_sink(record_script);
    set_page_memory_sink(record_memory);
    add_test_data_routes();
  }

  void SetUp() override {
    shell_state().events = {};
    handed_memory.clear();
    std::lock_guard lock(scripts_mutex);
    page_scripts.clear();
  }

  // "/test-pages/<text>" serves the annotation windows <text> filled up to 3200 bytes, reporting
  // its progress on the way in steps of 50 bytes; "/test-pages/fail" answers the service's failure; "/test-others/" serves
  // another kind of window; "/test-files/whole" and "/test-files/part" serve all and part of
  // kept_file().
  static void add_test_data_routes() {
    add_data_route({"/test-pages/", labels_matching({"pdfannot-*"}), [](DataRequest request, DataAnswer answer) {
                      if (request.rest == "fail") return answer({502, "text/plain", "内部错误：远程请求失败（500）", {}});
                      const std::string body = request.rest + std::string(3200 - request.rest.size(), '.');
                      for (std::uint64_t received = 0; request.progress && received < body.size(); received += 50) {
                        request.progress(received, body.size());
                      }
                      answer({200, "application/pdf", body, {}});
                    }});
    add_data_route({"/test-others/", labels_matching({"other-*"}), [](DataRequest, DataAnswer answer) { answer({200, "", "x", {}}); }});
    add_data_route({"/test-files/", labels_matching({"pdfannot-*"}), [](DataRequest request, DataAnswer answer) {
                      const ReplyBody whole(kept_file());
                      answer({200, "application/pdf", request.rest == "whole" ? whole : whole.part(1, 4), {}});
                    }});
  }

  // A sealed memory file a route keeps, as a window's downloaded document.
  static std::shared_ptr<const MemoryFile> kept_file() {
    static const auto file = std::make_shared<const MemoryFile>(*sealed_memory("test", "%PDF-kept"));
    return file;
  }

  static std::string message(const std::string& command, const Json& args = Json::object(),
                             std::string key = shell_state().context->ipc_key) {
    return dump_compact(Json{{"key", key}, {"cmd", command}, {"args", args}});
  }

  // Sends one message as window `label` and runs the main loop until the reply comes (it waits for
  // the reply's task, which may come from another thread).
  static Json call(const std::string& label, const std::string& text) {
    std::optional<std::string> envelope;
    handle_page_message(label, text, [&](const std::string& reply) { envelope = reply; });
    for (int i = 0; i < 100000 && !envelope; ++i) g_main_context_iteration(nullptr, TRUE);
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

// A reply the page asked to have in shared memory: a result's JSON text goes to the asking window
// alone as a sealed memory file and the reply gives its length; an error is replied as text, and
// so is a window that cannot take the file, with nothing sent.
TEST_F(Router, AppCommandRepliesAskedForInMemoryReachThePageAsASealedFile) {
  const auto in_memory = [](const std::string& command, const Json& args, std::uint64_t request) {
    Json text = Json::parse(message(command, args));
    text["memoryReply"] = request;
    return dump_compact(text);
  };
  const Json reply = call("main", in_memory("ping", Json::object(), 12));
  ASSERT_EQ(handed_memory.size(), 1u);
  const HandedMemory& handed = handed_memory[0];
  EXPECT_EQ(handed.label, "main");
  EXPECT_EQ(handed.request, 12u);
  EXPECT_EQ(handed.length, handed.contents.size());
  EXPECT_EQ(Json::parse(handed.contents)["message"], "pong from Brenlo desktop backend");
  EXPECT_EQ(handed.seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  EXPECT_EQ(reply, (Json{{"ok", true}, {"value", {{"length", handed.length}}}}));

  handed_memory.clear();
  const Json failed = call("main", in_memory("analyze_vault_cached", {{"root", 5}}, 13));
  EXPECT_EQ(failed["ok"], false) << failed;
  EXPECT_EQ(call(std::string(kGoneAnnotationWindow), in_memory("ping", Json::object(), 14)),
            (Json{{"ok", false}, {"value", "the page of window pdfannot-gone cannot take the reply"}}));
  EXPECT_TRUE(handed_memory.empty());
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
    const Json message = channel_message(script);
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

TEST_F(Router, RouteDataGoesToTheAskingWindowAloneInASealedMemoryFileAfterItsProgress) {
  const Json reply = call("pdfannot-7", message("data|send_to_page", {{"path", "/test-pages/doc-7"}, {"request", 3},
                                                                      {"progress", "__CHANNEL__:4"}}));
  EXPECT_EQ(reply, (Json{{"ok", true}, {"value", {{"length", 3200}}}}));
  ASSERT_EQ(handed_memory.size(), 1u);
  const HandedMemory& handed = handed_memory[0];
  EXPECT_EQ(handed.label, "pdfannot-7");
  EXPECT_EQ(handed.request, 3u);
  EXPECT_EQ(handed.length, 3200u);
  EXPECT_EQ(handed.contents.size(), 3200u);
  EXPECT_TRUE(handed.contents.starts_with("doc-7..."));
  EXPECT_EQ(handed.seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  // The route reported every 50 bytes; the page hears of each further 1/32 of the length (100 bytes).
  ASSERT_EQ(page_scripts.size(), 32u);
  for (std::size_t index = 0; index < page_scripts.size(); ++index) {
    EXPECT_EQ(page_scripts[index].first, "pdfannot-7");
    EXPECT_EQ(channel_message(page_scripts[index].second), (Json{{"received", index * 100}, {"length", 3200}}));
  }
}

// Data that is a whole sealed memory file reaches the page as that file, read-only: nothing is
// copied. Any other data (here a part of such a file) goes in a new file of its own.
TEST_F(Router, RouteDataThatIsASealedMemoryFileIsHandedOverAsItIs) {
  const auto kept_inode = [] {
    struct stat status {};
    ::fstat(kept_file()->share()->get(), &status);
    return status.st_ino;
  }();
  for (const std::string which : {"whole", "part"}) {
    SCOPED_TRACE(which);
    handed_memory.clear();
    const Json reply = call("pdfannot-7", message("data|send_to_page", {{"path", "/test-files/" + which}, {"request", 5}}));
    ASSERT_EQ(reply["ok"], true) << reply;
    ASSERT_EQ(handed_memory.size(), 1u);
    const HandedMemory& handed = handed_memory[0];
    EXPECT_EQ(handed.contents, which == "whole" ? "%PDF-kept" : "PDF-");
    EXPECT_EQ(handed.length, handed.contents.size());
    EXPECT_EQ(handed.file == kept_inode, which == "whole");
    EXPECT_NE(handed.seals & F_SEAL_WRITE, 0);
  }
}

TEST_F(Router, RouteDataIsRefusedWithNothingSentToAWindowTheRouteOrTheCapabilityDoesNotAllow) {
  const std::string_view sent = "data|send_to_page";
  const auto ask = [&](const std::string& label, const std::string& path) {
    return call(label, message(std::string(sent), {{"path", path}, {"request", 1}}));
  };
  EXPECT_EQ(ask("main", "/test-pages/doc-7")["value"], "Command data|send_to_page is not allowed in window \"main\"");
  EXPECT_EQ(ask("mdview-1", "/test-pages/doc-7")["value"],
            "Command data|send_to_page is not allowed in window \"mdview-1\"");
  EXPECT_EQ(ask("pdfannot-7", "/test-others/doc"), (Json{{"ok", false}, {"value", "forbidden"}}));
  EXPECT_EQ(ask("pdfannot-7", "/test-pages/fail")["value"], "内部错误：远程请求失败（500）");
  EXPECT_EQ(ask("pdfannot-7", "/index.html")["value"], "no data at /index.html");
  EXPECT_EQ(ask("pdfannot-7", "/test-pages")["value"], "no data at /test-pages");
  EXPECT_EQ(call("pdfannot-7", message(std::string(sent), {{"path", "/test-pages/doc-7"}}))["ok"], false);
  EXPECT_TRUE(handed_memory.empty());
  EXPECT_TRUE(page_scripts.empty());
}

TEST_F(Router, RouteDataForAWindowThatHasGoneIsAnError) {
  // The label passes the capability and the route: the window is gone by the time the data is ready.
  const Json reply =
      call(std::string(kGoneAnnotationWindow), message("data|send_to_page", {{"path", "/test-pages/doc-7"}, {"request", 1}}));
  EXPECT_EQ(reply, (Json{{"ok", false}, {"value", "the page of window pdfannot-gone cannot take the data"}}));
  EXPECT_TRUE(handed_memory.empty());
}

}  // namespace
}  // namespace brenlo::shell
