#include "commands/knowledge.h"

#include "ai_state/ai_state.h"
#include "knowledge/ingest/registry.h"
#include "knowledge/ingest/state_records.h"
#include "lib/dispatch.h"

namespace brenlo {
namespace {

IngestRegistry& registry_of(CommandCall& call) {
  return *ingest_registry_of(call.app.ai_state);
}

}  // namespace

void bind_knowledge_commands() {
  bind_command("ingest_cancel", [](CommandCall& call) -> Result<Json> {
    return Json(cancel_ingest_job(registry_of(call), call.args.text("job_id")));
  });
  bind_command("ingest_status", [](CommandCall& call) -> Result<Json> {
    const auto job = job_snapshot_of(registry_of(call), call.args.text("job_id"));
    return job ? to_json(*job) : Json(nullptr);
  });
  bind_command("ingest_list_jobs", [](CommandCall& call) -> Result<Json> {
    Json list = Json::array();
    for (const JobSnapshot& job : list_ingest_jobs(registry_of(call))) list.push_back(to_json(job));
    return list;
  });
}

}  // namespace brenlo
