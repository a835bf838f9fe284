#include "commands/annotation_documents.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/shared_transfer.h"

namespace brenlo {
namespace {

using DocumentReader = std::function<void(Result<DocumentBytes>)>;

// One window's document: downloading, with the readers waiting for it, or downloaded.
struct WindowDocument {
  explicit WindowDocument(std::int64_t id) : doc_id(id) {}

  std::int64_t doc_id;
  DocumentBytes bytes;  // set once the download succeeded
  std::vector<DocumentReader> waiting;
};

struct KeptDocuments {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<WindowDocument>, std::less<>> by_window;
};

KeptDocuments& kept() {
  static KeptDocuments& documents = *new KeptDocuments;  // a late download may finish at exit
  return documents;
}

void finish_download(const std::string& label, const std::shared_ptr<WindowDocument>& document,
                     Result<std::string> downloaded) {
  std::vector<DocumentReader> waiting;
  Result<DocumentBytes> outcome = downloaded ? Result<DocumentBytes>(std::make_shared<const std::string>(std::move(*downloaded)))
                                             : fail(downloaded.error());
  {
    std::lock_guard lock(kept().mutex);
    waiting.swap(document->waiting);
    if (outcome) {
      document->bytes = *outcome;
    } else if (const auto found = kept().by_window.find(label);
               found != kept().by_window.end() && found->second == document) {
      kept().by_window.erase(found);
    }
  }
  for (const DocumentReader& reader : waiting) reader(outcome);
}

}  // namespace

void read_window_document(std::string_view label, std::int64_t doc_id, std::function<void(Result<DocumentBytes>)> done) {
  std::shared_ptr<WindowDocument> document;
  DocumentBytes ready;
  bool start = false;
  {
    std::lock_guard lock(kept().mutex);
    auto found = kept().by_window.find(label);
    if (found == kept().by_window.end() || found->second->doc_id != doc_id) {
      found = kept().by_window.insert_or_assign(std::string(label), std::make_shared<WindowDocument>(doc_id)).first;
      start = true;
    }
    document = found->second;
    ready = document->bytes;
    if (!ready) document->waiting.push_back(std::move(done));
  }
  if (ready) {
    done(std::move(ready));
  } else if (start) {
    fetch_shared_document_bytes(doc_id, [label = std::string(label), document](Result<std::string> bytes) {
      finish_download(label, document, std::move(bytes));
    });
  }
}

void forget_window_document(std::string_view label) {
  std::lock_guard lock(kept().mutex);
  if (const auto found = kept().by_window.find(label); found != kept().by_window.end()) kept().by_window.erase(found);
}

}  // namespace brenlo
