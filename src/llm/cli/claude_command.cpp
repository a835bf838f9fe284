#include "llm/cli/claude_command.h"

#include "llm/cli/claude_executable.h"

namespace brenlo {
namespace {

std::filesystem::path chosen_working_dir(const std::optional<std::filesystem::path>& working_dir) {
  if (working_dir) return *working_dir;
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

}  // namespace

Result<ChildCommand> spawn_claude_cli(const LlmConfig& config, LlmTask task,
                                      const std::optional<std::filesystem::path>& working_dir) {
  Result<std::filesystem::path> program = find_claude_executable();
  if (!program) return fail(program.error());
  const std::string& model = task == LlmTask::Ingest ? config.model_ingest : config.model_chat;
  ChildCommand command{
      .program = std::move(*program),
      // The prompt carries text from outside (source documents, questions): the client gets no
      // tools, built in or from configured MCP servers, so nothing in that text can make it read,
      // run or fetch anything.
      .args = {"-p", "--output-format", "stream-json", "--input-format", "stream-json", "--verbose", "--tools", "",
               "--strict-mcp-config", "--model", model},
      .working_dir = chosen_working_dir(working_dir),
  };
  std::error_code error;
  if (!std::filesystem::is_directory(command.working_dir, error)) {
    return fail(invalid_argument("Claude Code CLI 的工作目录不存在：" + command.working_dir.string()));
  }
  return command;
}

}  // namespace brenlo
