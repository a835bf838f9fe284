/*
 * Answers a list of messages with one complete text, by the route that llm_route gives for the
 * configured provider. The CLI and HTTP routes have the same shape: run the exchange, pass a
 * failure on unchanged, then let record_token_usage count it and yield the answer. The mock route
 * builds its reply from the last message alone, without a transport, and clears the usage slot.
 */
#include "llm/client/completion.h"

#include "lib/json.h"
#include "lib/text.h"
#include "llm/cli/claude_cli.h"
#include "llm/client/http_transport.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

constexpr std::string_view kMockChatReply =
    "已根据 wiki 索引回答（mock provider）。请到「设置 → 大语言模型」配置真实模型后重试。";
constexpr std::string_view kSourceMarker = "来源文件：";
constexpr std::string_view kUnnamedSource = "未命名资料";
constexpr std::string_view kAnalysisWord = "分析";

// The analysis step's object, on one line with no blanks. The name is written as a JSON string,
// so a name holding a quote or a backslash still gives an object the ingest job can read.
std::string mock_analysis(const std::string& name) {
  Json analysis = Json::object();
  analysis["title"] = name;
  analysis["page_type"] = "concept";
  analysis["summary"] = "由 mock provider 生成的知识页面";
  analysis["topics"] = Json::array({"知识摄入", "示例"});
  analysis["links"] = Json::array();
  return dump_compact(analysis);
}

std::string mock_page(const std::string& name) {
  return "# " + name + "\n\n本页由 mock provider 生成，用于验证两步摄入链路。\n\n- 来源已登记\n- 摘要与链接待真实模型补全\n";
}

Result<std::string> complete_with_cli(LlmClient& client, LlmTask task, std::span<const LlmMessage> messages) {
  // The text callback ignores what it is given and the second one always answers false: the reply
  // is taken whole from the returned answer.
  auto answer = run_claude_cli(
      client.config, task, client.working_dir, messages, [](std::string_view) { return true; },
      [] { return false; });
  if (!answer) return fail(answer.error());
  return record_token_usage(client.last_usage, task, messages, std::move(answer->text), answer->usage);
}

Result<std::string> complete_with_http(LlmClient& client, LlmTask task, std::span<const LlmMessage> messages) {
  // The false asks for an unstreamed reply. The call may return once the response head is in, so
  // reading the body can still fail in the next step.
  auto response = send_llm_request(client.config, task, messages, false);
  if (!response) return fail(response.error());
  auto reply = read_llm_reply(*response, client.config);
  if (!reply) return fail(reply.error());
  return record_token_usage(client.last_usage, task, messages, std::move(reply->text), reply->usage);
}

}  // namespace

std::string mock_source_name(std::string_view prompt) {
  std::size_t start = 0;
  // The <= gives an empty prompt one pass over an empty line. For "a\nb", of size 3, start runs 0,
  // 2, 4 and the loop ends.
  while (start <= prompt.size()) {
    // On the last line find gives npos, which min turns into the end of the prompt.
    const std::size_t end = std::min(prompt.find('\n', start), prompt.size());
    std::string_view line = prompt.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t marker = line.find(kSourceMarker);
    if (marker != std::string_view::npos) {
      const std::string_view name = trim_unicode(line.substr(marker + kSourceMarker.size()));
      // The first line with the marker decides even when its name is blank; later lines are not
      // tried.
      return std::string(name.empty() ? kUnnamedSource : name);
    }
    start = end + 1;
  }
  return std::string(kUnnamedSource);
}

std::string mock_llm_reply(LlmTask task, std::span<const LlmMessage> messages) {
  if (task == LlmTask::Chat) return std::string(kMockChatReply);
  // With no messages the prompt is empty, which leads to the page reply under the unnamed source's
  // name.
  const std::string_view prompt = messages.empty() ? std::string_view() : std::string_view(messages.back().content);
  const std::string name = mock_source_name(prompt);
  return prompt.find(kAnalysisWord) != std::string_view::npos ? mock_analysis(name) : mock_page(name);
}

Result<std::string> complete_llm_call(LlmClient& client, LlmTask task, std::span<const LlmMessage> messages) {
  switch (llm_route(client.config.provider)) {
    case LlmRoute::Mock:
      // Without this the slot would still show the counts of an earlier exchange.
      client.last_usage.clear();
      return mock_llm_reply(task, messages);
    case LlmRoute::Cli: return complete_with_cli(client, task, messages);
    // Leaves the switch for the return below, so every path out of the function yields a result.
    case LlmRoute::Http: break;
  }
  return complete_with_http(client, task, messages);
}

}  // namespace brenlo
