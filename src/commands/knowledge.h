// The knowledge commands.
//
// ingest_start {channel} (asynchronous) -> the new job's id. Creates the knowledge folders of the
//   active local repository, takes in the jobs of the stored queue (a job still "running" there
//   comes in as interrupted), registers a job over the sources found (refused while another job
//   runs) and starts it as a detached task (ingest_job.h) that reports over the channel. A queue
//   file that exists but cannot be read refuses the start, so the stored history is never lost.
//
// The other commands are synchronous. Ingest jobs, answered from the registry in AiState only
// (the stored queue is read when a job starts, not here):
//   ingest_cancel {job_id}     -> true when the job's cancel flag was found and set, else false
//   ingest_status {job_id}     -> the job's snapshot, or null for an id the registry does not hold
//   ingest_list_jobs           -> every snapshot, newest started_at first
//
// The knowledge base of the active local repository, resolved afresh at each call:
//   knowledge_wiki_status      -> {root, pages, index_exists, sources, is_local: true}; pages counts
//                                 the manifest's entries (0 when it is missing or unreadable),
//                                 sources the files under raw/sources an ingest would take
//   knowledge_read_page {relative_path}
//                              -> {relative_path, title, body}: the page's title and body, or the
//                                 path as title and the whole text as body for a file that is not
//                                 a page. The path is relative to the repository root ("wiki/...")
//                                 or to the wiki folder; one that is absolute, climbs with "..",
//                                 or resolves (through links) outside the wiki folder is refused.
#pragma once

namespace brenlo {

void bind_knowledge_commands();

}  // namespace brenlo
