/*
 * Checks the splitter that turns a byte stream, arriving in arbitrary chunks, into the payloads of
 * its data lines. Tables pair a stream with the payloads it must give, and feed pushes the chunks
 * of one stream through one splitter. The splitter keeps unfinished bytes between pushes, so each
 * stream needs a fresh one.
 */
#include "llm/client/sse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenlo {
namespace {

std::vector<std::string> feed(SseSplitter& splitter, const std::vector<std::string>& chunks) {
  std::vector<std::string> payloads;
  for (const std::string& chunk : chunks) {
    for (std::string& payload : splitter.push(chunk)) payloads.push_back(std::move(payload));
  }
  return payloads;
}

struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<std::string> payloads;
};

// "你好" is cut inside its bytes by some of the splits below.
const std::vector<StreamCase> kStreams = {
    {"lf", "data: {\"a\":1}\n\ndata: 你好\n\n", {"{\"a\":1}", "你好"}},
    {"crlf", "data: {\"a\":1}\r\n\r\ndata: 你好\r\n\r\n", {"{\"a\":1}", "你好"}},
    {"lone cr", "data: one\r\rdata: two\r\r", {"one", "two"}},
    {"mixed ends", "data: one\r\n\ndata: two\n\r\n", {"one", "two"}},
    {"event lines and comments", ": keep-alive\n\nevent: delta\nid: 7\ndata: x\n\n", {"x"}},
    {"two data lines in one event", "data: a\ndata: b\n\n", {"a", "b"}},
};

TEST(Sse, EverySplitOfAStreamGivesTheSamePayloads) {
  for (const StreamCase& c : kStreams) {
    // Both cuts run over every position, ends included, so chunks may also be empty. A stream of
    // 22 bytes is tried in 23 * 24 / 2 = 276 ways.
    for (std::size_t first = 0; first <= c.stream.size(); ++first) {
      for (std::size_t second = first; second <= c.stream.size(); ++second) {
        SseSplitter splitter;
        const std::vector<std::string> chunks = {c.stream.substr(0, first), c.stream.substr(first, second - first),
                                                 c.stream.substr(second)};
        EXPECT_EQ(feed(splitter, chunks), c.payloads) << c.name << " cut at " << first << " and " << second;
        // Nothing may be held back after a complete event, not even a final CR that could be the
        // first half of a CRLF.
        EXPECT_EQ(splitter.buffered_bytes(), 0u) << c.name;
      }
    }
  }
}

TEST(Sse, PayloadsComeOutAsSoonAsTheirEventIsComplete) {
  SseSplitter splitter;
  // One line end closes the line but not the event; the payload waits for the blank line.
  EXPECT_TRUE(splitter.push("data: first\n").empty());
  EXPECT_EQ(splitter.push("\ndata: sec"), std::vector<std::string>{"first"});
  EXPECT_GT(splitter.buffered_bytes(), 0u);
  EXPECT_EQ(splitter.push("ond\n\n"), std::vector<std::string>{"second"});
}

// The field name must open the line in lower case with its colon. Payloads are trimmed, empty ones
// are dropped, and the done marker yields nothing yet does not stop the splitter.
TEST(Sse, LineRules) {
  const std::vector<StreamCase> cases = {
      {"no blank after the colon", "data:{\"a\":1}\n\n", {"{\"a\":1}"}},
      {"blank before the field", " data: x\n\n", {}},
      {"upper-case field", "DATA: x\n\n", {}},
      {"field alone", "data:\n\ndata:   \n\n", {}},
      {"done marker goes on", "data: [DONE]\n\ndata: later\n\n", {"later"}},
      {"surrounding white space", "data: \t x \t\n\n", {"x"}},
      {"unfinished event is not handed out", "data: a\n\ndata: b\n", {"a"}},
      {"field name without colon", "data x\n\n", {}},
  };
  for (const StreamCase& c : cases) {
    SseSplitter splitter;
    EXPECT_EQ(splitter.push(c.stream), c.payloads) << c.name;
  }
}

}  // namespace
}  // namespace brenlo
