// One model exchange that answers the whole text at once: the canned replies of the provider
// "mock", the local `claude` client, or an HTTP provider of either style, whichever the client's
// settings name. Knowledge ingest asks through it twice per source; the connection test probes
// an HTTP provider with it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "llm/client/llm_client.h"
#include "llm/client/usage.h"

namespace brenlo {

// The answer, untrimmed. The provider "mock" answers mock_llm_reply, counts nothing and empties
// the client's last-usage slot; every other exchange is counted into the token totals and leaves
// its counts in the slot. A provider id that is no preset is reached over HTTP like "custom".
// Errors: those of the transport used (all its texts, none of its own).
// Blocks the calling thread for the whole exchange: a task of the async runtime calls it through
// run_blocking.
Result<std::string> complete_llm_call(LlmClient& client, LlmTask task, std::span<const LlmMessage> messages);

// The mock's answer. Chat: a fixed note that no real model is set up. Ingest: for a last message
// that contains "分析", the analysis step's one-line JSON object (title = the source's name,
// page_type, summary, topics, links); otherwise the page step's Markdown page headed by the name.
std::string mock_llm_reply(LlmTask task, std::span<const LlmMessage> messages);

// The source's name in a prompt: what follows "来源文件：" in the first line holding it, trimmed;
// "未命名资料" when that is empty or no line holds the marker. Lines end at "\n", a "\r" before it
// dropped.
std::string mock_source_name(std::string_view prompt);

}  // namespace brenlo
