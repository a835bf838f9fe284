// The settings page's "test connection": one short exchange with an HTTP provider, a version
// check of the local `claude` client, or a plain yes for the provider "mock". The outcome is
// always a reply the page can show, never an error.
#pragma once

#include "lib/json.h"
#include "llm/client/llm_client.h"

namespace brenlo {

// {"ok": bool, "message": text}. Success: "mock provider 可用", "连接成功：<the answer's first 80
// characters, "…" when cut>", "Claude Code CLI 可用：<version, or "claude 可用" when it printed
// none>". Failure: ok false and the rendered error. The HTTP exchange is counted under "chat"
// like any chat answer. Blocks the calling thread.
Json test_llm_connection(LlmClient& client);

}  // namespace brenlo
