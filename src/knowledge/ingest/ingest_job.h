// The ingest job: compiles every source under raw/sources into one wiki page, one source at a
// time in path order. Per source: its text (read or converted), skipped when its SHA-256 matches
// the cache; else two model exchanges (the page metadata as JSON, then the page body), the page
// file, and the index, overview, manifest, cache and queue files rewritten, so the knowledge base
// is consistent after every page.
//
// A source that fails (unreadable, not convertible, too large, empty, a model error) is counted,
// logged and tried again by the next job; the job goes on. A knowledge-base file that cannot be
// written (or a state file that cannot be read) ends the job as failed at once. Cancellation is
// seen before each source and once more at the end: a source in hand is carried through to its
// page. The job ends with exactly one "done" event (done or cancelled) or one "error" event.
#pragma once

#include <memory>
#include <string>

#include "config/app_config.h"
#include "knowledge/ingest/registry.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/channel.h"

namespace brenlo {

struct IngestJob {
  std::string id;  // registered in `registry`, running
  KnowledgeLayout layout;
  LlmConfig llm;  // copied when the job started; later changes do not reach it
  std::shared_ptr<IngestRegistry> registry;
  Channel channel;  // progress, done and error events
};

// Runs the whole job on the calling thread, a task of the async runtime (conversion and model
// exchanges are handed to the blocking pool and awaited). Its outcome is in the snapshot, the
// knowledge files and the events.
void run_ingest_job(const IngestJob& job);

}  // namespace brenlo
