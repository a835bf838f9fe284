// The ingest inspection commands, all synchronous and answered from the registry in AiState only
// (the stored queue is read when a job starts, not here):
//   ingest_cancel {job_id}     -> true when the job's cancel flag was found and set, else false
//   ingest_status {job_id}     -> the job's snapshot, or null for an id the registry does not hold
//   ingest_list_jobs           -> every snapshot, newest started_at first
#pragma once

namespace brenlo {

void bind_knowledge_commands();

}  // namespace brenlo
