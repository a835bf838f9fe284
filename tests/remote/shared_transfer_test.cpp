/*
 * Runs the shared-document commands (bytes, save, upload) and the store of documents kept per
 * window against HTTP servers inside the test process. The fixture saves an app config that points
 * at a local service double. A test programs replies, calls a command or asks for a window's
 * document, then checks the answer, the requests received and the files on disk. Changing the
 * configured project changes the request path, which is how a test switches between fixed replies
 * and hand-written handlers. Window documents are kept by label outside the fixture, so the tests
 * use labels of their own and forget them when done.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/annotation_documents.h"
#include "config/app_config.h"
#include "path_guard/path_guard.h"
#include "remote/remote_client.h"
#include "remote/shared_transfer.h"
#include "support/call_command.h"
#include "support/peak_memory.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

using testing::DoubleReply;
using testing::RecordedPart;
using testing::RemoteDouble;

// The `p1` here has to match the default project of `configure`. The document id travels in the
// query, so the path is the same for all ids.
const std::string kDocumentPath = "/api/v1/projects/p1/shared-files/document";
const std::string kUploadPath = "/api/v1/projects/p1/shared-files/shareddoc";

// A desktop shell whose opener records the paths it was given, or fails with `failure`.
struct RecordingShell {
  // The opener captures `this`, so the object has to stay where it was built for as long as
  // `services` is in use.
  RecordingShell() {
    services.open_path = [this](std::string_view path) -> Result<void> {
      std::lock_guard lock(mutex);
      // Recorded before the failure is decided, so an opening that fails is listed too.
      opened.emplace_back(path);
      if (!failure.empty()) return fail(internal_error(failure));
      return {};
    };
  }

  // Returns a copy taken under the lock, so the caller can inspect it while the opener goes on
  // recording.
  std::vector<std::string> opened_paths() {
    std::lock_guard lock(mutex);
    return opened;
  }

  ShellServices services;
  std::mutex mutex;
  std::vector<std::string> opened;
  // Empty lets the opening succeed; any other text becomes the error's detail.
  std::string failure;
};

// A service that keeps the parts of each multipart post in the order they arrived (the remote
// double files them by name) and answers 200 with an empty body.
class FormRecorder {
 public:
  // A part's content is kept up to kKeptBytes (its size always), so a large upload is not copied.
  static constexpr std::size_t kKeptBytes = 1 << 20;
  struct Part {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
    // Counts all bytes that arrived, also those left out of `content`.
    std::uint64_t size = 0;
  };
  struct Post {
    std::string path;
    std::string authorization;
    std::vector<Part> parts;
  };

  // Returns only once the server is running, so a test can post as soon as the recorder exists.
  FormRecorder() {
    server_.Post("/.*", [this](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& read) {
      Post post{request.path, request.get_header_value("Authorization"), {}};
      // The first callback opens a part and the second receives its data, block by block. A part
      // with no data still gets its entry, with size 0.
      read(
          [&post](const httplib::MultipartFormData& part) {
            post.parts.push_back({part.name, part.filename, part.content_type, {}, 0});
            return true;
          },
          [&post](const char* data, std::size_t size) {
            // Data follows the header of its part, so the last entry is the one being filled.
            Part& part = post.parts.back();
            part.size += size;
            // The block that crosses the cap is dropped whole, not cut. With 1,048,000 bytes
            // counted, a block of 16,384 makes 1,064,384, above 1,048,576, and is left out. The
            // count only grows, so later blocks are left out as well and `content` stays a prefix
            // of the part.
            if (part.size <= kKeptBytes) part.content.append(data, size);
            return true;
          });
      {
        std::lock_guard lock(mutex_);
        // Stored before the handler returns and the reply goes out, so a client that has its
        // answer finds its post in `posts()`.
        posts_.push_back(std::move(post));
      }
      response.status = 200;
    });
    // Binding comes before the thread starts, so the port the system picked is known when
    // `base_url` is called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FormRecorder() {
    // Stopping makes the listening call return so that the join can finish. Destroying a thread
    // that is still joinable would end the process.
    server_.stop();
    thread_.join();
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Post> posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Post> posts_;
};


// A file of `size` bytes that takes no room on the disk.
std::filesystem::path sparse_file(const std::filesystem::path& file, std::uint64_t size) {
  // The temporary stream creates the file, or empties an existing one, and closes it at the end of
  // the statement, before its size is set.
  std::ofstream{file};
  // Growing a file this way leaves a hole that reads as zeros, so even a file at the upload limit
  // costs no writing.
  EXPECT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
  return file;
}

class SharedTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_path_guard_app_ready(configured_repository_roots);
    configure(service_.base_url());
    // The context holds only a pointer. A test can change the shell's behaviour later through
    // `shell_`, or set the pointer to null to have no shell.
    app_.shell = &shell_.services;
  }

  // Saves a complete new config, so it can be called again in mid-test to move to another server
  // or project. Commands and window readers are not given the config by the tests; what is saved
  // here is what they work from.
  void configure(const std::string& base_url, const std::string& project = "p1") {
    AppConfig config;
    // Makes the temporary folder the repository, which is why uploads from inside it pass and one
    // from another temporary folder is refused.
    config.offline.root_path = repo_.path().string();
    config.remote.base_url = base_url;
    config.remote.project_id = project;
    // The blanks are deliberate: the requests are expected to carry `Bearer tok`, so the token has
    // to be trimmed on the way.
    config.remote.token = " tok ";
    config.remote.timeout_ms = 20000;
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  testing::Answer call(const std::string& name, Json payload) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  testing::Answer save(const std::string& path, std::int64_t doc_id = 7) {
    return call("save_shared_document", {{"docId", doc_id}, {"path", path}});
  }

  // The text arguments default to empty except the name. Empty ones are still part of the payload,
  // and are expected as empty parts in the form.
  testing::Answer upload(const std::filesystem::path& file, const std::string& doc_name = "name",
                         const std::string& category = "", const std::string& tags = "",
                         const std::string& description = "") {
    return call("upload_shared_document", {{"filePath", file.string()}, {"docName", doc_name},
                                           {"category", category}, {"docTags", tags},
                                           {"description", description}});
  }

  // Only builds the path; nothing is created, so it also serves for files that must not exist.
  std::string at(const std::string& relative) const { return (repo_.path() / relative).string(); }

  // Members are destroyed in reverse order, so the isolated home outlives the others and the shell
  // outlives the context that points to it.
  testing::IsolatedHome home_;
  testing::TempDir repo_;
  RemoteDouble service_;
  RecordingShell shell_;
  AppContext app_;
};

TEST_F(SharedTransfer, BytesAnswerEveryByteAsANumber) {
  // The second body starts with a NUL, so its length of 6 is given explicitly; as a plain C string
  // it would be empty. Bytes from 0x80 up show whether they are read as unsigned: 0x80 and 0xff
  // have to give 128 and 255, not -128 and -1. An empty body gives an empty array, not null.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"", Json::array()},
      {std::string("\0\x01\x7f\x80\xff\n", 6), Json::array({0, 1, 127, 128, 255, 10})},
  };
  for (const auto& [body, expected] : cases) {
    service_.reply("GET", kDocumentPath, {200, body, "application/octet-stream"});
    const auto answer = call("shared_document_bytes", {{"docId", 3}});
    ASSERT_TRUE(answer.ok) << answer.error_text();
    EXPECT_EQ(answer.value, expected);
  }
}

// The bytes a reader needs: the first `count`, or the whole document.
NeededBytes first_bytes(std::uint64_t count) {
  // Ignores the document's length, so the reader can be answered before the download is complete.
  return [count](std::uint64_t) { return count; };
}
// Asks for as many bytes as the document has, which keeps the reader waiting until the last one is
// there.
const NeededBytes kWholeDocument = [](std::uint64_t length) { return length; };

// The window's document as the annotation route gets it, once it holds what `needed` asks for.
std::future<Result<DocumentPrefix>> ask_window_document(std::string_view label, std::int64_t doc_id,
                                                        NeededBytes needed = kWholeDocument) {
  // Shared with the callback because the answer can come after this function has returned. The
  // callback must run only once, since setting a promise a second time throws.
  auto promise = std::make_shared<std::promise<Result<DocumentPrefix>>>();
  auto future = promise->get_future();
  read_window_document(label, doc_id, std::move(needed),
                       [promise](Result<DocumentPrefix> document) { promise->set_value(std::move(document)); });
  return future;
}

// Blocks without a time limit until the whole document is there or the download has failed.
Result<DocumentPrefix> window_document(std::string_view label, std::int64_t doc_id) {
  return ask_window_document(label, doc_id).get();
}

// Counts requests for project `p1` only; other projects have other paths and do not show up here.
std::size_t document_requests(const RemoteDouble& service) {
  const auto requests = service.requests();
  return static_cast<std::size_t>(std::ranges::count_if(requests, [](const auto& request) { return request.path == kDocumentPath; }));
}

TEST_F(SharedTransfer, AWindowsDocumentIsDownloadedOnceAndKeptUntilTheWindowGoes) {
  // 3000 rounds of all 256 byte values make 768,000 bytes, so a value that gets altered on the
  // way, NUL included, breaks the comparison.
  std::string body;
  for (int round = 0; round < 3000; ++round) {
    for (int value = 0; value < 256; ++value) body += static_cast<char>(value);
  }
  // The delay of 50 ms keeps the first download open long enough for the second reader to ask
  // while it runs.
  service_.reply("GET", kDocumentPath, {200, body, "application/pdf", std::chrono::milliseconds(50)});
  // Two readers asking while the download runs share it.
  auto early = std::async(std::launch::async, [] { return window_document("pdfannot-kept", 7); });
  const auto first = window_document("pdfannot-kept", 7);
  const auto second = early.get();
  ASSERT_TRUE(first) << render_app_error(first.error());
  ASSERT_TRUE(second);
  EXPECT_EQ(first->file->bytes(), body);
  EXPECT_EQ(first->received, body.size());
  // The same object, not merely equal bytes: both readers hold one file.
  EXPECT_EQ(first->file.get(), second->file.get());
  EXPECT_EQ(document_requests(service_), 1u);

  ASSERT_TRUE(window_document("pdfannot-kept", 7));
  EXPECT_EQ(document_requests(service_), 1u);
  ASSERT_TRUE(window_document("pdfannot-other", 7));  // another window keeps its own
  EXPECT_EQ(document_requests(service_), 2u);

  forget_window_document("pdfannot-kept");
  // After the window was forgotten, the same label and id lead to a new request, the third in all.
  const auto again = window_document("pdfannot-kept", 7);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->file->bytes(), body);
  EXPECT_EQ(document_requests(service_), 3u);
  EXPECT_EQ(first->file->bytes(), body);  // a reader's copy outlives the window's
  forget_window_document("pdfannot-kept");
  forget_window_document("pdfannot-other");
}

TEST_F(SharedTransfer, AWindowsDocumentFetchedAsTheWindowOpensIsTheOneItsReadersGet) {
  service_.reply("GET", kDocumentPath, {200, "%PDF-1.7 fetched early", "application/pdf", std::chrono::milliseconds(50)});
  // Gives the test no result to wait for; its effect shows only in the requests the service
  // records and in what later readers get.
  fetch_window_document("pdfannot-early", 7);
  fetch_window_document("pdfannot-early", 7);  // while it downloads: the same download
  // The download runs before any reader asks (the bound only stops a hung test).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (document_requests(service_) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Exactly one request after two fetches: the second has joined the download already under way.
  ASSERT_EQ(document_requests(service_), 1u);
  const auto document = window_document("pdfannot-early", 7);
  ASSERT_TRUE(document) << render_app_error(document.error());
  EXPECT_EQ(document->file->bytes(), "%PDF-1.7 fetched early");
  fetch_window_document("pdfannot-early", 7);  // once it is kept: nothing more
  ASSERT_TRUE(window_document("pdfannot-early", 7));
  EXPECT_EQ(document_requests(service_), 1u);
  forget_window_document("pdfannot-early");
}

TEST_F(SharedTransfer, AFailedOrCutDownloadOfAWindowsDocumentIsAnErrorAndNotKept) {
  service_.reply("GET", kDocumentPath, {500, "boom", "text/plain"});
  // The label and the id stay the same for all three attempts, so a failure that was kept would be
  // handed to the next one.
  const auto refused = window_document("pdfannot-failing", 7);
  ASSERT_FALSE(refused);
  EXPECT_EQ(render_app_error(refused.error()), "内部错误：远程请求失败（500）：boom");

  // The reply announces more than it sends before the connection ends.
  service_.set_control("/api/v1/projects/cut/", [](const httplib::Request&, httplib::Response& response) {
    // Announces 1000 bytes and sends 100. The next call comes with offset 100 and returns false,
    // which makes the server drop the connection.
    response.set_content_provider(1000, "application/pdf", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      return sink.write(std::string(100, 'x').data(), 100);
    });
  });
  configure(service_.base_url(), "cut");
  const auto cut = window_document("pdfannot-failing", 7);
  ASSERT_FALSE(cut);
  // Only the start is compared, because the rest of the message is the detail of how reading
  // failed.
  EXPECT_TRUE(render_app_error(cut.error()).starts_with("内部错误：读取响应失败：")) << render_app_error(cut.error());

  configure(service_.base_url());
  service_.reply("GET", kDocumentPath, {200, "%PDF-1.4", "application/pdf"});
  // The third attempt reaches the service again and succeeds, which shows that neither failure was
  // kept.
  const auto downloaded = window_document("pdfannot-failing", 7);
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->file->bytes(), "%PDF-1.4");
  forget_window_document("pdfannot-failing");
}

// Whether the service announces the document's length or not, the complete document is a sealed
// memory file of exactly its bytes, ready to be handed to a page.
TEST_F(SharedTransfer, ACompleteWindowsDocumentIsSealedWhetherItsLengthWasAnnouncedOrNot) {
  // The prefix is 8 characters and a NUL, so the body has 300,009 bytes, and the bytes 0xff are
  // not valid text. It goes out in chunks as four blocks of 65,536 and one of 37,865.
  const std::string body = std::string("%PDF-1.7\0", 9) + std::string(300000, '\xff');
  service_.set_control("/api/v1/projects/chunked/", [&body](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/pdf", [&body](std::size_t offset, httplib::DataSink& sink) {
      // Called once more after the last block, with the offset at the end; `done` then closes the
      // chunked reply.
      if (offset == body.size()) {
        sink.done();
        return true;
      }
      return sink.write(body.data() + offset, std::min<std::size_t>(65536, body.size() - offset));
    });
  });
  service_.reply("GET", kDocumentPath, {200, body, "application/pdf"});
  for (const std::string project : {"p1", "chunked"}) {
    SCOPED_TRACE(project);
    // The project selects the reply: `p1` gets the fixed one, `chunked` the handler above, which
    // announces no length.
    configure(service_.base_url(), project);
    const auto document = window_document("pdfannot-sealed", 7);
    ASSERT_TRUE(document) << render_app_error(document.error());
    EXPECT_EQ(document->received, body.size());
    EXPECT_EQ(document->file->bytes(), body);
    // Sharing works only on a complete document; the test of ranges during a download expects it
    // to fail midway.
    auto shared = document->file->share();
    ASSERT_TRUE(shared) << shared.error().message();
    EXPECT_TRUE(map_sealed_memory(shared->get(), body.size()));
    forget_window_document("pdfannot-sealed");
  }
}

std::string two_part_document() {
  std::string body;
  for (int round = 0; round < 800; ++round) {
    // The cast keeps the low 8 bits, so each round holds all byte values in an order that depends
    // on the round. Round 0 starts 255, 254 and round 1 starts 254, 255, so neighbouring rounds
    // differ and a block put in the wrong place nearby is noticed. The total is 800 times 256, or
    // 204,800 bytes.
    for (int value = 255; value >= 0; --value) body += static_cast<char>(value ^ round);
  }
  return body;
}
// Leaves 134,800 of the 204,800 bytes held back, and ends inside a round: 273 full rounds are
// 69,888 bytes.
constexpr std::size_t kDocumentHead = 70000;

// The window documents of project "halves" arrive in two parts: the head of `body` at once, the
// rest once `rest` says true; false ends the connection after the head.
void serve_in_two_parts(RemoteDouble& service, const std::string& body, std::shared_future<bool> rest) {
  // `body` is captured by reference and has to live until the last request is answered. The future
  // is a shared one because the handlers are copied and may read it more than once.
  service.set_control("/api/v1/projects/halves/", [&body, rest](const httplib::Request&, httplib::Response& response) {
    // Announces the full size from the start, so a reader knows the length while only the head has
    // arrived.
    response.set_content_provider(body.size(), "application/pdf", [&body, rest](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset < kDocumentHead) return sink.write(body.data() + offset, kDocumentHead - offset);
      // `get` blocks the server's thread until the test sets the promise. False skips the write
      // and ends the connection short of the announced size.
      return rest.get() && sink.write(body.data() + offset, body.size() - offset);
    });
  });
}

// The document arrives in two parts: its head at once, the rest only once the test says so. A
// range within the head is answered while the rest is held back; a reader of the whole document
// gets every byte of it when the rest follows, and an error, never a shorter document, when the
// connection ends instead.
TEST_F(SharedTransfer, AWindowsDocumentAnswersRangesWhileItDownloads) {
  const std::string body = two_part_document();
  const std::size_t head = kDocumentHead;
  for (const bool rest_follows : {true, false}) {
    SCOPED_TRACE(rest_follows ? "the rest follows" : "the connection ends after the head");
    // A promise can be set only once, so each round needs its own.
    std::promise<bool> go_on;
    serve_in_two_parts(service_, body, go_on.get_future().share());
    configure(service_.base_url(), "halves");
    // Both readers use one label and id, so they wait on the same download with different needs:
    // 70,000 bytes and all 204,800.
    auto within_head = ask_window_document("pdfannot-halves", 7, first_bytes(head));
    auto whole = ask_window_document("pdfannot-halves", 7);

    // Bounded, so that a reader kept waiting for the whole download fails the test instead of hanging it.
    const bool head_answered = within_head.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A wait of zero only looks: the reader of the whole document must still be unanswered while
    // the rest is held back.
    const bool whole_waited = whole.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    // Stands in when the wait ran out, because calling `get` then would block for good.
    Result<DocumentPrefix> prefix = fail(internal_error("no answer to the head"));
    if (head_answered) prefix = within_head.get();
    // Has to be tried before the rest is released; afterwards the document could already be
    // complete and sealed.
    const bool sealed_midway = prefix && prefix->file->share().has_value();
    // Comes before the first ASSERT. A failed one leaves the test, and the service would still be
    // waiting for this value.
    go_on.set_value(rest_follows);
    ASSERT_TRUE(head_answered);
    EXPECT_TRUE(whole_waited);
    ASSERT_TRUE(prefix) << render_app_error(prefix.error());
    EXPECT_FALSE(sealed_midway) << "a document still downloading is not sealed";
    EXPECT_EQ(prefix->file->size(), body.size());  // the announced length, whatever has arrived
    EXPECT_EQ(prefix->received, head);
    // Only the head is compared: the file already has its full length, but the bytes after the
    // head had not arrived when this reader was answered.
    EXPECT_EQ(prefix->file->bytes().substr(0, head), std::string_view(body).substr(0, head));

    const auto complete = whole.get();
    if (rest_follows) {
      ASSERT_TRUE(complete) << render_app_error(complete.error());
      EXPECT_EQ(complete->file->bytes(), body);
      EXPECT_EQ(complete->file.get(), prefix->file.get()) << "filled in place, not copied";
      EXPECT_TRUE(complete->file->share()) << "the last byte seals the document";
    } else {
      // The cut fails the waiting reader although the other one was answered from the same
      // download.
      ASSERT_FALSE(complete);
      EXPECT_TRUE(render_app_error(complete.error()).starts_with("内部错误：读取响应失败：")) << render_app_error(complete.error());
    }
    // The next round uses the same label; without this it would be given the document kept from
    // the first.
    forget_window_document("pdfannot-halves");
  }
}

// What a reader that follows the download heard, and when.
struct FollowedDownload {
  // Guards the fields below, which the callbacks write while the test's thread polls them.
  std::mutex mutex;
  std::vector<std::uint64_t> received;
  std::vector<std::uint64_t> lengths;
  bool answered = false;
  // Stays true once set, so one late call is enough to fail the test.
  bool heard_after_answer = false;
};

// A reader of the whole document that follows the download hears how far it has come while it
// waits (the head before the rest is sent), and nothing once it has been answered.
TEST_F(SharedTransfer, AWindowsDocumentTellsAWaitingReaderHowFarItsDownloadHasCome) {
  const std::string body = two_part_document();
  std::promise<bool> go_on;
  serve_in_two_parts(service_, body, go_on.get_future().share());
  configure(service_.base_url(), "halves");
  // The callbacks share ownership, so they still find these objects if they run after the test has
  // stopped waiting.
  auto heard = std::make_shared<FollowedDownload>();
  auto answer = std::make_shared<std::promise<Result<DocumentPrefix>>>();
  read_window_document(
      "pdfannot-followed", 7, kWholeDocument,
      [heard, answer](Result<DocumentPrefix> document) {
        std::lock_guard lock(heard->mutex);
        // Set under the lock and before the promise, so a progress call that comes after the
        // answer sees it.
        heard->answered = true;
        answer->set_value(std::move(document));
      },
      [heard](std::uint64_t received, std::uint64_t length) {
        std::lock_guard lock(heard->mutex);
        heard->heard_after_answer = heard->heard_after_answer || heard->answered;
        heard->received.push_back(received);
        heard->lengths.push_back(length);
      });
  // Looks at the latest count only, because the head may arrive in several blocks and be reported
  // in steps.
  const auto head_heard = [&heard] {
    std::lock_guard lock(heard->mutex);
    return !heard->received.empty() && heard->received.back() == kDocumentHead;
  };
  // The bound only stops a hung test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!head_heard() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop also ends when its time is up, so the condition is checked again before the rest is
  // released.
  ASSERT_TRUE(head_heard());
  go_on.set_value(true);
  const auto document = answer->get_future().get();
  ASSERT_TRUE(document) << render_app_error(document.error());
  EXPECT_EQ(document->file->bytes(), body);

  std::lock_guard lock(heard->mutex);
  EXPECT_FALSE(heard->heard_after_answer);
  // Equal neighbours pass; only a count that goes back fails.
  EXPECT_TRUE(std::ranges::is_sorted(heard->received));
  EXPECT_LT(heard->received.back(), body.size());  // the last block answers the reader instead
  EXPECT_TRUE(std::ranges::all_of(heard->lengths, [&body](std::uint64_t length) { return length == body.size(); }));
  forget_window_document("pdfannot-followed");
}

TEST_F(SharedTransfer, DocumentIdsAreSentInDecimalUnchanged) {
  service_.reply("GET", kDocumentPath, {200, "x"});
  // The largest id, 9223372036854775807, cannot be held by a double, which would turn it into
  // 9223372036854775808. It arrives intact only if it stays an integer all the way.
  for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-5}, std::numeric_limits<std::int64_t>::max()}) {
    ASSERT_TRUE(call("shared_document_bytes", {{"docId", id}}).ok);
    const auto request = service_.last_request();
    const std::vector<std::pair<std::string, std::string>> query = {{"docid", std::to_string(id)}};
    // Compares the whole query, so an extra parameter fails as well as a changed id.
    EXPECT_EQ(request.query, query);
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  }
}

TEST_F(SharedTransfer, SaveReplacesTheFileWholeAndOpensIt) {
  std::filesystem::create_directories(repo_.path() / "docs");
  const std::string target = at("docs/report.pdf");
  // One body with a NUL and a byte that is not valid text, and one empty body, which still has to
  // replace the old file.
  for (const std::string& body : {std::string("%PDF\0\xff\x01", 7), std::string()}) {
    const std::string old_content(4096, 'o');  // longer than any new content
    repo_.write("docs/report.pdf", old_content);
    std::ifstream reader(target, std::ios::binary);  // a reader of the old file while it is replaced
    service_.reply("GET", kDocumentPath, {200, body, "application/pdf"});
    // Blanks and a newline around the path have to be trimmed; the answer and the path given to
    // the opener are both the bare one.
    const auto answer = save("  " + target + " \n");
    ASSERT_TRUE(answer.ok) << answer.error_text();
    EXPECT_EQ(answer.value, target);
    EXPECT_EQ(testing::read_text(target), body);
    // Read only after the save. Writing over the file in place would have changed what this handle
    // sees; all 4096 old bytes show that a new file took over the name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), old_content);
    EXPECT_EQ(shell_.opened_paths().back(), target);
  }
  EXPECT_EQ(shell_.opened_paths().size(), 2u);
  // Only the document is left in the folder: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(repo_.path() / "docs"), {}), 1);
}

TEST_F(SharedTransfer, SaveRefusalsComeBeforeTheDownloadAndWriteNothing) {
  std::filesystem::create_directories(repo_.path() / "docs");
  service_.reply("GET", kDocumentPath, {200, "content"});
  // A name without an extension is refused as well, and its message shows just a dot. The missing
  // folders are tried with an allowed extension, so the folder is the only reason left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"docs/page.html", "参数不合法：不允许的文件类型：.html"},
      {"docs/README", "参数不合法：不允许的文件类型：."},
      {"missing/a.pdf", "参数不合法：保存目录不存在"},
      {"missing/deeper/a.pdf", "参数不合法：保存目录不存在"},
  };
  for (const auto& [relative, message] : cases) {
    const std::size_t requests_before = service_.requests().size();
    const auto answer = save(at(relative));
    EXPECT_FALSE(answer.ok) << relative;
    EXPECT_EQ(answer.error_text(), message) << relative;
    // An unchanged count shows that the refusal came before any request.
    EXPECT_EQ(service_.requests().size(), requests_before) << relative;
    EXPECT_FALSE(std::filesystem::exists(at(relative))) << relative;
  }
  // Saving does not create missing folders.
  EXPECT_FALSE(std::filesystem::exists(repo_.path() / "missing"));

  // A write that fails leaves what was there, and no temporary file beside it.
  repo_.write("docs/taken.pdf/inside.txt", "kept");
  EXPECT_EQ(save(at("docs/taken.pdf")).error_text(), "内部错误：写入文件失败：Is a directory");
  EXPECT_EQ(testing::read_text(at("docs/taken.pdf/inside.txt")), "kept");
  // The one entry is the `taken.pdf` folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(repo_.path() / "docs"), {}), 1);
  EXPECT_TRUE(shell_.opened_paths().empty());
}

TEST_F(SharedTransfer, AFailedOpeningKeepsTheSavedFile) {
  service_.reply("GET", kDocumentPath, {200, "saved"});
  shell_.failure = "no application for .txt";
  EXPECT_EQ(save(at("a.txt")).error_text(), "内部错误：打开文档失败：no application for .txt");
  EXPECT_EQ(testing::read_text(at("a.txt")), "saved");

  app_.shell = nullptr;  // brenlo-ipc has no windows
  const auto answer = save(at("b.txt"));
  EXPECT_TRUE(answer.error_text().starts_with("内部错误：打开文档失败：")) << answer.error_text();
  // Some detail has to follow the prefix; its wording is left open.
  EXPECT_GT(answer.error_text().size(), std::string("内部错误：打开文档失败：").size());
  EXPECT_EQ(testing::read_text(at("b.txt")), "saved");
}

TEST_F(SharedTransfer, FailureStatusesNameTheHeadOfTheBodyOrThePath) {
  const std::string long_detail(300, 'd');
  // The body is 11 characters, 300 times `d` and 2 more, 313 in all. The message keeps the first
  // 160: the opening 11 and 149 times `d`.
  const std::string json_body = R"({"detail":")" + long_detail + R"("})";
  const std::string head = json_body.substr(0, 160);
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {401, json_body, "内部错误：远程鉴权失败：" + head},
      {403, "", "内部错误：远程鉴权失败："},
      {500, std::string("bad \xff\xfe end"), "内部错误：远程请求失败（500）：bad \uFFFD\uFFFD end"},
      {409, json_body, "内部错误：远程请求失败（409）：" + head},
      {502, std::string(200, '\xff'), "内部错误：远程请求失败（502）：" + [] {
         // The limit counts characters, not bytes: of 200 invalid bytes 160 are shown, each as
         // U+FFFD, which takes 480 bytes in UTF-8.
         std::string replaced;
         for (int i = 0; i < 160; ++i) replaced += "\uFFFD";
         return replaced;
       }()},
  };
  const std::filesystem::path file = repo_.write("up.txt", "data");
  for (const Case& c : cases) {
    // Both routes get the same reply, because download and upload have to word a failure alike.
    service_.reply("GET", kDocumentPath, {c.status, c.body});
    service_.reply("POST", kUploadPath, {c.status, c.body});
    EXPECT_EQ(save(at("out.pdf")).error_text(), c.message) << c.status;
    EXPECT_EQ(upload(file).error_text(), c.message) << c.status;
  }
  service_.reset();  // unprogrammed: 404 with a JSON detail the message leaves out
  EXPECT_EQ(save(at("out.pdf")).error_text(), "内部错误：远程资源不存在：" + kDocumentPath);
  EXPECT_EQ(upload(file).error_text(), "内部错误：远程资源不存在：" + kUploadPath);
  EXPECT_FALSE(std::filesystem::exists(at("out.pdf")));
  EXPECT_TRUE(shell_.opened_paths().empty());
}

TEST_F(SharedTransfer, ADownloadBeyondTheCapIsARefusedRead) {
  // Served from a provider so that the test never holds the oversized body.
  const auto serve_oversized = [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        kMaxSharedDocumentBytes + 1, "application/octet-stream",
        [](std::size_t, std::size_t length, httplib::DataSink& sink) {
          static const std::string block(1 << 16, 'x');
          // `length` is what remains of the announced size, so the last write stops exactly there.
          return sink.write(block.data(), std::min(length, block.size()));
        });
  };
  service_.set_control("/api/v1/projects/big/", serve_oversized);
  configure(service_.base_url(), "big");
  const auto answer = save(at("big.pdf"));
  EXPECT_EQ(answer.error_text(),
            "内部错误：读取响应失败：响应超过 " + std::to_string(kMaxSharedDocumentBytes) + " 字节上限");
  EXPECT_FALSE(std::filesystem::exists(at("big.pdf")));
}

TEST_F(SharedTransfer, AHugeErrorBodyGivesAShortMessageAndIsNotCopied) {
  // 96 MiB is below the 128MB limit, so the body is read and reported with its status, not refused
  // for its size.
  constexpr std::size_t kBodyBytes = std::size_t{96} << 20;
  service_.set_control("/api/v1/projects/huge/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    const auto write_block = [](std::size_t, std::size_t length, httplib::DataSink& sink) {
      static const std::string block(1 << 16, 'e');
      return sink.write(block.data(), std::min(length, block.size()));
    };
    response.set_content_provider(kBodyBytes, "text/plain", write_block);
  });
  configure(service_.base_url(), "huge");
  // Without the reset, the peak of an earlier and larger test would hide the growth measured here.
  ASSERT_TRUE(testing::reset_peak_resident());
  const std::uint64_t before = testing::resident_bytes();
  const auto answer = call("shared_document_bytes", {{"docId", 1}});
  const std::uint64_t peak = testing::peak_resident_bytes();
  EXPECT_EQ(answer.error_text(), "内部错误：远程请求失败（500）：" + std::string(160, 'e'));
  // The body itself is read whole once; no decoded copy or message of its size is made.
  EXPECT_LT(peak - before, kBodyBytes * 5 / 2) << "peak grew by " << (peak - before) / (1 << 20) << " MiB";
}

TEST_F(SharedTransfer, UploadSendsTheFileAndEveryTextInOrder) {
  FormRecorder recorder;
  configure(recorder.base_url());
  // 12 bytes with a NUL inside, so the length is given explicitly.
  const std::string content("PK\0\x03\xff binary", 12);
  // The folder and the name are not ASCII and the name has a blank. The form must carry the last
  // component only, unescaped.
  const std::filesystem::path file = repo_.write("资料/报告 1.zip", content);
  const auto answer = upload(file, "季度报告", "", "", "");
  ASSERT_TRUE(answer.ok) << answer.error_text();
  // The recorder answers with an empty body, and the command hands the body back as its value.
  EXPECT_EQ(answer.value, "");

  const auto posts = recorder.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, kUploadPath);
  EXPECT_EQ(posts[0].authorization, "Bearer tok");
  // The order counts, and so do the empty texts: each is sent as a part of its own, without a file
  // name or content type.
  const std::vector<std::vector<std::string>> expected = {
      {"uploadFileToServer", "报告 1.zip", "application/octet-stream", content},
      {"doc_name", "", "", "季度报告"},
      {"category", "", "", ""},
      {"doc_tags", "", "", ""},
      {"description", "", "", ""},
  };
  std::vector<std::vector<std::string>> parts;
  for (const FormRecorder::Part& part : posts[0].parts) {
    parts.push_back({part.name, part.filename, part.content_type, part.content});
  }
  EXPECT_EQ(parts, expected);

  // A 201 counts as success too, and its JSON comes back as plain text, not parsed.
  service_.reply("POST", kUploadPath, {201, "{\"id\":9}"});
  configure(service_.base_url());
  const auto empty = upload(repo_.write("empty.bin", ""), "n", "c", "a,b", "d");
  ASSERT_TRUE(empty.ok) << empty.error_text();
  EXPECT_EQ(empty.value, "{\"id\":9}");
  std::map<std::string, std::string> sent;  // the double files the parts by name
  for (const RecordedPart& part : service_.last_request().parts) sent[part.name] = part.content;
  const std::map<std::string, std::string> expected_texts = {
      {"uploadFileToServer", ""}, {"doc_name", "n"}, {"category", "c"}, {"doc_tags", "a,b"}, {"description", "d"}};
  EXPECT_EQ(sent, expected_texts);
}

TEST_F(SharedTransfer, UploadTakesExactlyTheSizeLimit) {
  FormRecorder recorder;
  configure(recorder.base_url());
  const auto at_limit = upload(sparse_file(repo_.path() / "limit.bin", kMaxSharedDocumentBytes));
  ASSERT_TRUE(at_limit.ok) << at_limit.error_text();
  const auto posts = recorder.posts();
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_FALSE(posts[0].parts.empty());
  // `size` counts the whole upload, although the recorder keeps at most 1 MiB of the content.
  EXPECT_EQ(posts[0].parts[0].size, kMaxSharedDocumentBytes);

  const auto over = upload(sparse_file(repo_.path() / "over.bin", kMaxSharedDocumentBytes + 1));
  EXPECT_EQ(over.error_text(), "参数不合法：附件超过上限（128MB）");
  // Still the one post from before: the file one byte too large was refused without sending
  // anything.
  EXPECT_EQ(recorder.posts().size(), 1u);
}

TEST_F(SharedTransfer, UploadRefusesWhatIsNoReadableRegularFile) {
  std::filesystem::create_directories(repo_.path() / "folder");
  // No one writes to the pipe, so an ordinary blocking open for reading would wait for ever; the
  // refusal has to come without one.
  ASSERT_EQ(::mkfifo((repo_.path() / "pipe").c_str(), 0600), 0);
  testing::TempDir elsewhere;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {at("folder"), "内部错误：读取附件失败：Is a directory"},
      {at("gone.bin"), "内部错误：读取附件失败：No such file or directory"},
      {at("pipe"), "参数不合法：附件必须是普通文件"},
      {elsewhere.write("outside.bin", "x").string(), "参数不合法：路径不在当前仓库目录内，或未经用户显式选择"},
      {"relative.bin", "参数不合法：必须使用绝对路径"},
  };
  for (const auto& [path, message] : cases) EXPECT_EQ(upload(path).error_text(), message) << path;
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SharedTransfer, MissingRemoteSettingsStopEveryCommand) {
  // A project id of blanks counts as not set.
  configure(service_.base_url(), " ");
  const std::string message = "参数不合法：未配置远程项目 ID";
  EXPECT_EQ(save(at("a.pdf")).error_text(), message);
  EXPECT_EQ(call("shared_document_bytes", {{"docId", 1}}).error_text(), message);
  // The file exists and lies in the repository, so the missing project is the only reason to
  // refuse it.
  EXPECT_EQ(upload(repo_.write("a.txt", "x")).error_text(), message);
  EXPECT_TRUE(service_.requests().empty());
}

// The client's per-request cap: a body of exactly the cap is read, one byte more is a read error,
// whether the reply announces its length or streams it in chunks.
TEST(RemoteReplyCap, ABodyBeyondTheRequestsCapIsAReadError) {
  RemoteDouble service;
  service.set_control("/chunked/", [](const httplib::Request& request, httplib::Response& response) {
    // The path carries the body to send: `/chunked/12345` answers `12345`.
    const std::string body = request.path.substr(std::string("/chunked/").size());
    // The body is captured by value, because the provider runs after the handler has returned.
    response.set_chunked_content_provider("text/plain", [body](std::size_t, httplib::DataSink& sink) {
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });
  service.reply("GET", "/sized/12345", {200, "12345", "text/plain"});
  service.reply("GET", "/sized/123456", {200, "123456", "text/plain"});
  AppConfig config;
  config.remote.base_url = service.base_url();
  config.remote.timeout_ms = 5000;
  for (const std::string& kind : {std::string("/sized/"), std::string("/chunked/")}) {
    RemoteRequest request{"GET", kind + "12345"};
    // With a cap of 5, the 5 bytes of `12345` pass and the 6 of `123456` do not. The request is
    // used again below, so the cap applies to both.
    request.max_reply_bytes = 5;
    EXPECT_EQ(fetch_remote_text(config, request, "x"), "12345") << kind;
    request.path = kind + "123456";
    const auto refused = fetch_remote_text(config, request, "x");
    ASSERT_FALSE(refused.has_value()) << kind;
    EXPECT_EQ(render_app_error(refused.error()), "内部错误：读取响应失败：响应超过 5 字节上限") << kind;
  }
}

}  // namespace
}  // namespace brenlo
