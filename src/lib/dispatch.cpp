#include "lib/dispatch.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "lib/runtime.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

struct Binding {
  CommandBody body;
  CommandReplyBody reply_body;  // set instead of body for bodies that make their own reply
  RecordReader record_reader;

  bool bound() const { return body || reply_body; }
};

std::array<Binding, kCommandCount>& bindings() {
  static std::array<Binding, kCommandCount> table;
  return table;
}

IpcReply error_reply(std::string text) { return {false, dump_compact(Json(std::move(text)))}; }

// Reads the arguments, runs the body and answers. Runs on whichever thread the mode chose.
void run_body(AppContext& app, const CommandSpec& spec, const Binding& binding, CommandRequest& request) {
  const ArgReaders readers{binding.record_reader ? &binding.record_reader : nullptr,
                           request.open_channel ? &request.open_channel : nullptr};
  auto args = read_command_args(spec, request.payload, readers);
  if (!args) {
    request.respond(error_reply(std::move(args.error())));
    return;
  }
  CommandCall call{*args, app, request.window_label};
  if (binding.reply_body) {
    Result<IpcReply> reply = binding.reply_body(call);
    request.respond(reply ? std::move(*reply) : app_error_to_ipc(reply.error()));
    return;
  }
  Result<Json> result = binding.body(call);
  request.respond(result ? json_reply(*result) : app_error_to_ipc(result.error()));
}

// Runs a command so that nothing it throws ends the program: an exception escaping a worker
// thread or a main-loop callback would abort the process with the user's unsaved work. The
// command answers an internal error instead, and the cause is printed for whoever reads the
// program's output. (A body answers last, so an exception never follows its answer.)
void run_command(AppContext& app, const CommandSpec& spec, const Binding& binding, CommandRequest& request) {
  std::string failure;
  try {
    run_body(app, spec, binding, request);
    return;
  } catch (const std::exception& exception) {
    failure = exception.what();
  } catch (...) {
    failure = "an exception of an unknown type";
  }
  std::fprintf(stderr, "command %s failed: %s\n", request.name.c_str(), failure.c_str());
  request.respond(app_error_to_ipc(internal_error(request.name + " failed: " + failure)));
}

std::size_t command_index(std::string_view name) {
  const auto index = find_command(name);
  if (!index) {
    std::fprintf(stderr, "bind_command: no command named %.*s\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  return *index;
}

}  // namespace

void bind_command(std::string_view name, CommandBody body, RecordReader record_reader) {
  bindings()[command_index(name)] = Binding{std::move(body), {}, std::move(record_reader)};
}

void bind_reply_command(std::string_view name, CommandReplyBody body, RecordReader record_reader) {
  bindings()[command_index(name)] = Binding{{}, std::move(body), std::move(record_reader)};
}

void bind_core_commands() {
  bind_command("ping", [](CommandCall&) -> Result<Json> {
    Json reply = Json::object();
    reply["message"] = "pong from Brenlo desktop backend";
    reply["received_at"] = now_utc_timestamp();
    return reply;
  });
  bind_command("app_info", [](CommandCall&) -> Result<Json> {
    Json reply = Json::object();
    reply["name"] = BRENLO_PACKAGE_NAME;
    reply["version"] = BRENLO_VERSION;
    reply["platform"] = BRENLO_PLATFORM;
    reply["arch"] = BRENLO_ARCH;
    return reply;
  });
}

bool dispatch_command(AppContext& app, CommandRequest request) {
  const auto index = find_command(request.name);
  if (!index || !bindings()[*index].bound()) return false;
  const CommandSpec& spec = command_table()[*index];
  const Binding& binding = bindings()[*index];
  if (spec.mode == RunMode::Sync) {
    run_command(app, spec, binding, request);
  } else {
    spawn([&app, &spec, &binding, request = std::move(request)]() mutable {
      run_command(app, spec, binding, request);
    });
  }
  return true;
}

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

IpcReply json_reply(const Json& result) { return {true, dump_compact(result)}; }

IpcReply app_error_to_ipc(const AppError& error) { return error_reply(render_app_error(error)); }

}  // namespace brenlo
