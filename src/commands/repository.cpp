/*
 * Edits the saved list of repositories and keeps the configuration's data-source fields equal to
 * the active entry. A create or update argument becomes a RepositoryInput, is checked by
 * checked_name, and then reaches change_repositories as a lambda that update_app_config applies.
 * Conditions that depend on the stored list, such as a missing id or a taken name, are tested
 * inside that lambda; those that depend on the input alone are tested before it. The mode,
 * offline, remote and proxy fields are copies, so an edit that touches the active repository must
 * copy them again in the same change.
 */
#include "commands/repository.h"

#include <algorithm>
#include <any>

#include "commands/config_views.h"
#include "config/config_json.h"
#include "config/setting_rules.h"
#include "config/url_credentials.h"
#include "lib/dispatch.h"
#include "lib/text.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// The `input` argument of create_repository and update_repository.
struct RepositoryInput {
  std::string name;
  RepositoryKind kind = RepositoryKind::Local;
  RepositoryLocal local;
  RepositoryRemote remote;
  ProxyConfig proxy;
};

// The fields are read in one run and the error is looked at once at the end, so a half-filled
// input never leaves this function. Because `kind` is required, its Local default is not a
// fallback for callers who omit it.
JsonRead<RepositoryInput> repository_input_from_json(const Json& value) {
  RepositoryInput input;
  JsonFields fields(value, "struct RepositoryInput");
  fields.required("name", read_json_string, input.name);
  fields.required("kind", repository_kind_from_json, input.kind);
  fields.optional("local", offline_config_from_json, input.local);
  fields.optional("remote", remote_config_from_json, input.remote);
  fields.optional("proxy", proxy_config_from_json, input.proxy);
  if (fields.error()) return std::unexpected(*fields.error());
  return input;
}

std::expected<std::any, std::string> read_repository_input(const Json& value) {
  // The bounds are tested on the raw JSON, before any field is converted.
  if (auto problem = check_input_bounds(value)) return std::unexpected(*problem);
  auto input = repository_input_from_json(value);
  if (!input) return std::unexpected(std::move(input.error()));
  return std::any(std::move(*input));
}

// Absent, empty and whitespace-only text count as the same thing: nullopt and "  " both answer
// true.
bool blank(const std::optional<std::string>& text) { return !text || trim_unicode(*text).empty(); }

// Only the block of the input's own kind is checked; the other is stored as given.
Result<void> validate_repository_input(const RepositoryInput& input) {
  if (input.kind == RepositoryKind::Remote) {
    if (trim_unicode(input.remote.base_url).empty()) return fail(invalid_argument("远程仓库请填写服务地址"));
    if (blank(input.remote.project_id)) return fail(invalid_argument("远程仓库请填写项目 ID"));
  } else if (blank(input.local.root_path)) {
    return fail(invalid_argument("本地仓库请填写或选择根目录"));
  }
  return {};
}

// Both blocks are stored whatever the kind, and either may become the data source later, so the
// bounds of the stored settings hold for both.
Result<std::string> checked_name(const RepositoryInput& input) {
  // The trimmed name is the one that gets compared and stored, so " Docs " clashes with an
  // existing "Docs". The checks below run in order and the first that fails supplies the message.
  std::string name(trim_unicode(input.name));
  if (name.empty()) return fail(invalid_argument("仓库名称不能为空"));
  if (auto valid = validate_repository_input(input); !valid) return fail(valid.error());
  if (auto valid = check_remote_settings(input.remote); !valid) return fail(valid.error());
  if (auto valid = check_proxy_settings(input.proxy); !valid) return fail(valid.error());
  return name;
}

// Copies whole blocks by value, so a later edit of the repository does not reach these fields
// until this is called again. Both the local and the remote block are copied; only `mode` says
// which one is in use.
void apply_repository_to_data_source(AppConfig& config, const Repository& repository) {
  config.mode = repository.kind == RepositoryKind::Remote ? DataSourceMode::Online : DataSourceMode::Offline;
  config.offline = repository.local;
  config.remote = repository.remote;
  config.proxy = repository.proxy;
}

// With no repository left there is nothing to mirror: the data-source fields go back to their
// defaults, so that no token or root of the deleted repository stays behind.
void clear_data_source(AppConfig& config) {
  // Resets only the four fields that apply_repository_to_data_source writes; a field added to one
  // function belongs in the other too.
  const AppConfig defaults;
  config.mode = defaults.mode;
  config.offline = defaults.offline;
  config.remote = defaults.remote;
  config.proxy = defaults.proxy;
}

// Answers end() for an unknown id, which callers test before dereferencing. The iterator points
// into config.repositories, so adding or erasing an entry can invalidate it.
std::vector<Repository>::iterator find_repository(AppConfig& config, const std::string& id) {
  return std::find_if(config.repositories.begin(), config.repositories.end(),
                      [&](const Repository& repository) { return repository.id == id; });
}

AppError repository_missing() { return invalid_argument("仓库不存在或已被删除"); }

// Names are compared exactly, so "Docs" and "docs" may coexist. An update passes its own id as
// `except_id`; otherwise saving a repository under its unchanged name would clash with itself.
bool name_taken(const AppConfig& config, const std::string& name, const std::string& except_id) {
  return std::any_of(config.repositories.begin(), config.repositories.end(), [&](const Repository& repository) {
    return repository.id != except_id && repository.name == name;
  });
}

// Runs a change of the repository list after the default repository has been made when the
// list was empty, and answers the view of what was saved.
Result<Json> change_repositories(const ConfigChange& change) {
  (void)ensure_repository_list();
  auto saved = update_app_config(change);
  if (!saved) return fail(saved.error());
  return repository_list_view(*saved);
}

Result<Json> create_repository(const RepositoryInput& input) {
  auto name = checked_name(input);
  if (!name) return fail(name.error());
  // The name is tested against the configuration this change receives, not one loaded earlier, so
  // the test and the insertion see the same list.
  return change_repositories([&](AppConfig& config) -> Result<void> {
    if (name_taken(config, *name, {})) return fail(invalid_argument("已存在同名仓库"));
    // Taken once so that a new repository has identical created_at and updated_at.
    const std::string now = now_utc_timestamp();
    config.repositories.push_back(Repository{.id = new_repository_id(),
                                             .name = *name,
                                             .kind = input.kind,
                                             .local = input.local,
                                             .remote = input.remote,
                                             .proxy = input.proxy,
                                             .created_at = now,
                                             .updated_at = now});
    // Only a repository created while none is active becomes the data source; otherwise the list
    // grows and the current source stays. back() is the stored entry, with its new id.
    if (!config.active_repository_id) {
      config.active_repository_id = config.repositories.back().id;
      apply_repository_to_data_source(config, config.repositories.back());
    }
    return {};
  });
}

Result<Json> update_repository(const std::string& id, const RepositoryInput& input) {
  auto name = checked_name(input);
  if (!name) return fail(name.error());
  return change_repositories([&](AppConfig& config) -> Result<void> {
    const auto repository = find_repository(config, id);
    if (repository == config.repositories.end()) return fail(repository_missing());
    if (name_taken(config, *name, id)) return fail(invalid_argument("已存在同名仓库"));
    // A copy, because the token and the address may need values from the stored entry, which must
    // stay intact until they have been taken.
    RepositoryRemote remote = input.remote;
    // A blank token in the form means "keep the stored one"; a token cannot be removed here.
    if (blank(remote.token)) remote.token = repository->remote.token;
    remote.base_url = url_keeping_stored_credentials(remote.base_url, repository->remote.base_url);
    repository->name = *name;
    repository->kind = input.kind;
    repository->local = input.local;
    repository->remote = std::move(remote);
    ProxyConfig proxy = input.proxy;
    // A proxy sent without an address is stored without one. The stored address is read here,
    // before the assignment below replaces it.
    if (proxy.url) proxy.url = url_keeping_stored_credentials(*proxy.url, repository->proxy.url.value_or(""));
    repository->proxy = std::move(proxy);
    repository->updated_at = now_utc_timestamp();
    // Runs after the assignments so that the data source gets the merged token and addresses, not
    // the raw input.
    if (config.active_repository_id == id) apply_repository_to_data_source(config, *repository);
    return {};
  });
}

Result<Json> delete_repository(const std::string& id) {
  return change_repositories([&](AppConfig& config) -> Result<void> {
    const auto repository = find_repository(config, id);
    if (repository == config.repositories.end()) return fail(repository_missing());
    config.repositories.erase(repository);
    // `repository` is no longer valid after the erase, so the test uses the id. Deleting an
    // inactive entry leaves the data source alone.
    if (config.active_repository_id != id) return {};
    if (config.repositories.empty()) {
      config.active_repository_id.reset();
      clear_data_source(config);
    } else {
      // The first remaining entry takes over: deleting active A from [A, B, C] activates B, while
      // deleting active C activates A.
      config.active_repository_id = config.repositories.front().id;
      apply_repository_to_data_source(config, config.repositories.front());
    }
    return {};
  });
}

Result<Json> set_active_repository(const std::string& id) {
  return change_repositories([&](AppConfig& config) -> Result<void> {
    const auto repository = find_repository(config, id);
    if (repository == config.repositories.end()) return fail(repository_missing());
    // The id and the copied settings change together, so they cannot be saved out of step. The
    // entry itself is untouched, including its updated_at.
    config.active_repository_id = id;
    apply_repository_to_data_source(config, *repository);
    return {};
  });
}

}  // namespace

void bind_repository_commands() {
  bind_command("list_repositories",
               [](CommandCall&) -> Result<Json> { return repository_list_view(ensure_repository_list()); });
  bind_command(
      "create_repository",
      [](CommandCall& call) { return create_repository(call.args.record<RepositoryInput>("input")); },
      read_repository_input);
  // The reader must put the same type into the std::any that the handler asks for in
  // record<RepositoryInput>.
  bind_command(
      "update_repository",
      [](CommandCall& call) {
        return update_repository(call.args.text("id"), call.args.record<RepositoryInput>("input"));
      },
      read_repository_input);
  bind_command("delete_repository", [](CommandCall& call) { return delete_repository(call.args.text("id")); });
  bind_command("set_active_repository",
               [](CommandCall& call) { return set_active_repository(call.args.text("id")); });
}

}  // namespace brenlo
