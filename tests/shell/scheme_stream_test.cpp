// The stream a scheme reply's body is read from: every kind of read WebKit may make answers no more
// than the cap, and the reads together give the body's bytes in order.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "shell/scheme_stream.h"

namespace brenlo::shell {
namespace {

// A body of a few pieces and a remainder, whose bytes differ from one place to the next.
std::string sample_body() {
  std::string body;
  for (gsize index = 0; index < 3 * kSchemeReadBytes + 123; ++index) body.push_back(static_cast<char>(index * 7 + index / 251));
  return body;
}

GInputStream* stream_of(const std::string& body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = scheme_body_stream(bytes);
  g_bytes_unref(bytes);
  return stream;
}

struct AsyncRead {
  GMainLoop* loop;
  gssize count = -1;
};

gssize read_asynchronously(GInputStream* stream, char* buffer, gsize size) {
  AsyncRead read{g_main_loop_new(nullptr, FALSE)};
  g_input_stream_read_async(stream, buffer, size, G_PRIORITY_DEFAULT, nullptr,
                            [](GObject* source, GAsyncResult* result, gpointer data) {
                              auto* done = static_cast<AsyncRead*>(data);
                              done->count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
                              g_main_loop_quit(done->loop);
                            },
                            &read);
  g_main_loop_run(read.loop);
  g_main_loop_unref(read.loop);
  return read.count;
}

TEST(SchemeStream, AnswersEveryKindOfReadInPiecesNoLargerThanTheCap) {
  const std::string body = sample_body();
  using Reader = gssize (*)(GInputStream*, char*, gsize);
  const std::pair<const char*, Reader> readers[] = {
      {"blocking", [](GInputStream* stream, char* buffer, gsize size) { return g_input_stream_read(stream, buffer, size, nullptr, nullptr); }},
      {"non-blocking", [](GInputStream* stream, char* buffer, gsize size) {
         return g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer, size, nullptr, nullptr);
       }},
      {"asynchronous", read_asynchronously},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    GInputStream* stream = stream_of(body);
    std::string received;
    char buffer[8192];  // what WebKit asks for
    for (gssize count; (count = read(stream, buffer, sizeof buffer)) > 0;) {
      EXPECT_LE(static_cast<gsize>(count), kSchemeReadBytes);
      received.append(buffer, static_cast<gsize>(count));
    }
    EXPECT_EQ(received, body);
    g_object_unref(stream);
  }
}

// A file holding `bytes`, open for reading and already unlinked.
int open_file_holding(const std::string& bytes) {
  char name[] = "/tmp/brenlo-scheme-file-XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// What a stream of an open file gives to the end, read blockingly or asynchronously: nullopt
// when a read fails.
std::optional<std::string> read_through(GInputStream* stream, bool asynchronously) {
  std::string received;
  char buffer[8192];
  for (;;) {
    const gssize count = asynchronously ? read_asynchronously(stream, buffer, sizeof buffer)
                                        : g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (count < 0) return std::nullopt;
    if (count == 0) return received;
    EXPECT_LE(static_cast<gsize>(count), kSchemeReadBytes);
    received.append(buffer, static_cast<gsize>(count));
  }
}

TEST(SchemeFileStream, GivesTheAnnouncedBytesOfTheFileInCappedPieces) {
  const std::string body = sample_body();
  for (const bool asynchronously : {false, true}) {
    SCOPED_TRACE(asynchronously ? "asynchronous" : "blocking");
    GInputStream* whole = scheme_file_stream(open_file_holding(body), body.size());
    EXPECT_EQ(read_through(whole, asynchronously), body);
    g_object_unref(whole);
    // A file that grew since it was announced is read no further; one that shrank fails its read.
    GInputStream* grown = scheme_file_stream(open_file_holding(body + "more"), body.size());
    EXPECT_EQ(read_through(grown, asynchronously), body);
    g_object_unref(grown);
    GInputStream* shrunk = scheme_file_stream(open_file_holding(body.substr(0, 100)), body.size());
    EXPECT_EQ(read_through(shrunk, asynchronously), std::nullopt);
    g_object_unref(shrunk);
  }
}

}  // namespace
}  // namespace brenlo::shell
