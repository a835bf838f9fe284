#include "commands/annotation_documents.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/shared_transfer.h"

namespace brenlo {
namespace {

using DocumentReader = std::function<void(Result<DocumentPrefix>)>;

struct WaitingReader {
  NeededBytes needed;
  DocumentReader done;
  DocumentProgress progress;
};

constexpr std::string_view kDocumentFileName = "brenlo-window-document";

// One window's document while it downloads and after. `file` is set, at the document's full
// length, as soon as that length is known: at the first block when the service announced it, else
// when the download is complete. Only the downloading thread writes into it, and only at
// `received` and beyond, which readers never read.
struct WindowDocument {
  explicit WindowDocument(std::int64_t id) : doc_id(id) {}

  std::int64_t doc_id;
  std::shared_ptr<MemoryFile> file;
  std::uint64_t received = 0;
  std::vector<WaitingReader> waiting;
  std::string unannounced;  // the body so far when no length was announced (downloading thread only)
};

struct KeptDocuments {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<WindowDocument>, std::less<>> by_window;
};

KeptDocuments& kept() {
  static KeptDocuments& documents = *new KeptDocuments;  // a late download may finish at exit
  return documents;
}

// Under the lock: whether `reader` can be answered now.
bool can_answer(const WindowDocument& document, const WaitingReader& reader) {
  return document.file && document.received >= reader.needed(document.file->size());
}

// Under the lock: takes the readers that can be answered now out of the waiting list.
std::vector<DocumentReader> take_answerable(WindowDocument& document) {
  std::vector<DocumentReader> ready;
  std::erase_if(document.waiting, [&](WaitingReader& reader) {
    if (!can_answer(document, reader)) return false;
    ready.push_back(std::move(reader.done));
    return true;
  });
  return ready;
}

void answer(const std::vector<DocumentReader>& readers, const Result<DocumentPrefix>& outcome) {
  for (const DocumentReader& reader : readers) reader(outcome);
}

// Under the lock: the progress listeners of the readers still waiting.
std::vector<DocumentProgress> progress_listeners(const WindowDocument& document) {
  std::vector<DocumentProgress> listeners;
  for (const WaitingReader& reader : document.waiting) {
    if (reader.progress) listeners.push_back(reader.progress);
  }
  return listeners;
}

// Makes the first `received` bytes visible to readers (with the document's file, when it is new),
// answers those whose bytes are all there and tells the others how far the download has come.
void publish(WindowDocument& document, std::uint64_t received, std::shared_ptr<MemoryFile> new_file = nullptr) {
  std::vector<DocumentReader> ready;
  std::vector<DocumentProgress> waiting;
  DocumentPrefix prefix;
  {
    std::lock_guard lock(kept().mutex);
    if (new_file) document.file = std::move(new_file);
    document.received = received;
    ready = take_answerable(document);
    waiting = progress_listeners(document);
    prefix = {document.file, document.received};
  }
  answer(ready, prefix);
  for (const DocumentProgress& progress : waiting) progress(prefix.received, prefix.file->size());
}

// Takes one block of the download (downloading thread). A block beyond the announced length
// refuses the rest, which fails the download.
bool take_block(WindowDocument& document, std::string_view block, std::int64_t announced) {
  if (announced < 0) {
    document.unannounced.append(block);
    return true;
  }
  // This thread alone sets `file` and `received`, so it reads them without the lock. The last byte
  // seals the file before any reader of the whole document is answered.
  std::shared_ptr<MemoryFile> fresh;
  if (!document.file) {
    auto made = MemoryFile::create(kDocumentFileName, static_cast<std::uint64_t>(announced));
    if (!made) return false;
    fresh = std::make_shared<MemoryFile>(std::move(*made));
  }
  MemoryFile& file = fresh ? *fresh : *document.file;
  const std::uint64_t received = document.received + block.size();
  if (file.write(document.received, block) || (received == file.size() && file.seal())) return false;
  publish(document, received, std::move(fresh));
  return true;
}

// The body gathered without an announced length, put whole in a sealed memory file of its own.
Result<std::shared_ptr<MemoryFile>> gathered_document(std::string_view body) {
  auto file = sealed_memory(kDocumentFileName, body);
  if (!file) return fail(internal_error("内存文件失败：" + file.error().message()));
  return std::make_shared<MemoryFile>(std::move(*file));
}

// Fails every reader still waiting with `error`; the document is no longer kept for the window.
void fail_download(const std::string& label, const std::shared_ptr<WindowDocument>& document, const AppError& error) {
  std::vector<WaitingReader> failed;
  {
    std::lock_guard lock(kept().mutex);
    failed.swap(document->waiting);
    if (const auto found = kept().by_window.find(label); found != kept().by_window.end() && found->second == document) {
      kept().by_window.erase(found);
    }
  }
  for (const WaitingReader& reader : failed) reader.done(fail(error));
}

// The download has ended: a complete document answers every reader still waiting; anything else
// fails them.
void finish_download(const std::string& label, const std::shared_ptr<WindowDocument>& document, Result<void> outcome) {
  if (!outcome) return fail_download(label, document, outcome.error());
  if (!document->file) {  // no length announced (or an empty body): published whole now
    auto whole = gathered_document(std::exchange(document->unannounced, {}));
    if (!whole) return fail_download(label, document, whole.error());
    const std::uint64_t length = (*whole)->size();
    return publish(*document, length, std::move(*whole));
  }
  if (document->received != document->file->size()) {
    fail_download(label, document, internal_error("读取响应失败：文档短于声明的长度"));
  }
}

void start_download(const std::string& label, const std::shared_ptr<WindowDocument>& document) {
  stream_shared_document_bytes(
      document->doc_id,
      [document](std::string_view block, std::int64_t announced) { return take_block(*document, block, announced); },
      [label, document](Result<void> outcome) { finish_download(label, document, std::move(outcome)); });
}

// Under the lock: the window's document, made anew when the window keeps none or another; `made`
// tells the caller to start its download.
std::shared_ptr<WindowDocument> kept_document(std::string_view label, std::int64_t doc_id, bool& made) {
  auto found = kept().by_window.find(label);
  if (found == kept().by_window.end() || found->second->doc_id != doc_id) {
    found = kept().by_window.insert_or_assign(std::string(label), std::make_shared<WindowDocument>(doc_id)).first;
    made = true;
  }
  return found->second;
}

}  // namespace

void fetch_window_document(std::string_view label, std::int64_t doc_id) {
  std::shared_ptr<WindowDocument> document;
  bool start = false;
  {
    std::lock_guard lock(kept().mutex);
    document = kept_document(label, doc_id, start);
  }
  if (start) start_download(std::string(label), document);
}

void read_window_document(std::string_view label, std::int64_t doc_id, NeededBytes needed,
                          std::function<void(Result<DocumentPrefix>)> done, DocumentProgress progress) {
  std::shared_ptr<WindowDocument> document;
  DocumentPrefix ready;
  bool start = false;
  {
    std::lock_guard lock(kept().mutex);
    document = kept_document(label, doc_id, start);
    WaitingReader reader{std::move(needed), std::move(done), std::move(progress)};
    if (can_answer(*document, reader)) {
      ready = {document->file, document->received};
      done = std::move(reader.done);
    } else {
      document->waiting.push_back(std::move(reader));
    }
  }
  if (ready.file) done(std::move(ready));
  if (start) start_download(std::string(label), document);
}

void forget_window_document(std::string_view label) {
  std::lock_guard lock(kept().mutex);
  if (const auto found = kept().by_window.find(label); found != kept().by_window.end()) kept().by_window.erase(found);
}

}  // namespace brenlo
