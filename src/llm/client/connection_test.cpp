/*
 * Checks whether the configured provider can be used and puts either outcome into one reply
 * object. The provider picks the check: a fixed answer for the mock, a version probe for a CLI
 * transport, a real chat exchange for the rest. Errors from the lower layers are rendered into the
 * message here, so callers have no error path to handle.
 */
#include "llm/client/connection_test.h"

#include <string>
#include <vector>

#include "lib/text.h"
#include "llm/cli/claude_executable.h"
#include "llm/client/completion.h"
#include "llm/client/connection_test_probe.h"
#include "llm/client/http_transport.h"
#include "llm/client/http_transport_detail.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

constexpr std::size_t kShownAnswerChars = 80;

Json connection_reply(bool ok, std::string message) {
  Json reply = Json::object();
  reply["ok"] = ok;
  reply["message"] = std::move(message);
  return reply;
}

Json failed(const AppError& error) { return connection_reply(false, render_app_error(error)); }

// Masks the key in the whole answer before shortening it, so a key lying across the cut is not
// left partly shown.
Json test_http(LlmClient& client) {
  const std::vector<LlmMessage> messages = {{"user", "Reply with OK"}};
  auto answer = complete_llm_call(client, LlmTask::Chat, messages);
  if (!answer) return failed(answer.error());
  // A provider may echo the key back in its answer.
  const std::string shown = truncate_chars(llm_http::mask_key(client.config, *answer), kShownAnswerChars);
  return connection_reply(true, "连接成功：" + shown);
}

// Finding the program and running it fail separately, each with its own message. No model is
// asked, so no tokens are counted.
Json test_cli(const LlmClient& client) {
  auto program = find_claude_executable();
  if (!program) return failed(program.error());
  auto version = probe_claude_version(*program, client.config.timeout_ms);
  if (!version) return failed(version.error());
  // An empty version is still a success, since the probe has already required exit code 0.
  return connection_reply(true, "Claude Code CLI 可用：" + (version->empty() ? std::string("claude 可用") : *version));
}

}  // namespace

Json test_llm_connection(LlmClient& client) {
  if (client.config.provider == kMockProvider) return connection_reply(true, "mock provider 可用");
  if (find_provider_preset(client.config.provider).transport == Transport::Cli) return test_cli(client);
  return test_http(client);
}

}  // namespace brenlo
