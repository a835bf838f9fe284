#include "convert/commands.h"

#include <exception>

#include "convert/parse_cache/parse_cache.h"
#include "convert/parse_cache/parse_document.h"
#include "lib/dispatch.h"
#include "lib/runtime.h"
#include "path_guard/path_guard.h"

namespace brenlo {
namespace {

Result<GuardedPath> guarded_source(const CommandCall& call) {
  return guard_path(call.args.text("path"), PathAccess::Read, kParseDocumentExtensions);
}

// The source opened beneath the root the guard passed it by, following no link: the conversion
// reads this file, whatever is swapped in for it or a folder above it meanwhile.
Result<UniqueFd> open_source(const GuardedPath& source) {
  auto file = open_guarded_file(source);
  if (!file) return fail(invalid_argument("文件不存在：'" + source.resolved.string() + "'"));
  return std::move(*file);
}

// Runs `work` on the blocking pool; an exception that escapes it becomes the internal error
// `failure_prefix` + its text, as a task that did not run to its end.
template <typename Work>
auto run_cache_task(Work work, const std::string& failure_prefix) -> std::invoke_result_t<Work> {
  return run_blocking([work = std::move(work), failure_prefix]() -> std::invoke_result_t<Work> {
    try {
      return work();
    } catch (const std::exception& error) {
      return fail(internal_error(failure_prefix + error.what()));
    }
  });
}

Result<Json> parse_command(CommandCall& call, bool force) {
  const auto source = guarded_source(call);
  if (!source) return fail(source.error());
  const auto cache_dir = parse_cache_dir();
  if (!cache_dir) return fail(cache_dir.error());
  const std::optional<std::string> locale = call.args.opt_text("locale");
  auto parsed = run_cache_task(
      [source = *source, cache_dir = *cache_dir, locale, force]() -> Result<ParsedDocument> {
        const auto file = open_source(source);
        if (!file) return fail(file.error());
        return parse_document_cached(SourceFile(source.resolved.string(), file->get()), cache_dir, locale, force);
      },
      "文档解析任务异常：");
  if (!parsed) return fail(std::move(parsed.error()));
  return parsed_document_to_json(*parsed);
}

Result<Json> document_cache_info_command(CommandCall& call) {
  const auto source = guarded_source(call);
  if (!source) return fail(source.error());
  const auto cache_dir = parse_cache_dir();
  if (!cache_dir) return fail(cache_dir.error());
  return run_cache_task(
      [source = *source, cache_dir = *cache_dir]() -> Result<Json> {
        const auto meta = read_document_meta(parse_cache_paths(cache_dir, source.resolved.string()).meta_file);
        return meta ? document_meta_to_json(*meta) : Json(nullptr);
      },
      "查询缓存元数据失败：");
}

}  // namespace

void bind_convert_commands() {
  bind_command("parse_document", [](CommandCall& call) { return parse_command(call, false); });
  bind_command("reparse_document", [](CommandCall& call) { return parse_command(call, true); });
  bind_command("document_cache_info", document_cache_info_command);
}

}  // namespace brenlo
