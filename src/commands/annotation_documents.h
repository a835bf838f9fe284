// The shared documents the annotation windows read. Each window's document is downloaded from
// the service once, as the window is created (or when it first asks for it, should that download
// have failed), and kept until the window has gone. The
// page reads the byte ranges its PDF reader needs, one request each, and a range is answered as
// soon as its bytes have arrived, while the rest of the download runs.
//
// A reply never passes off a cut download as a shorter document: a reader is answered only with
// bytes of a document whose full length the service announced (or, when it announced none, of
// the complete download), and a download that fails or ends short fails every reader still
// waiting and every later one; a failed download is not kept, so the next request downloads anew.
//
// A document lives in an anonymous memory file (platform/sealed_memory.h) from the moment its
// length is known: the download writes each block into it at its place, readers read through its
// view, and it is sealed once its last byte is in, so that it can be handed to a page as it is.
// When the service announced no length the body is gathered first and put in the file whole.
// Memory: one document (at most kMaxSharedDocumentBytes) per window that asked and has not gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_error.h"
#include "platform/sealed_memory.h"

namespace brenlo {

// A document as far as it has arrived: `file` has the document's full length, and its first
// `received` bytes are the service's (the rest is not yet there). Never changed below `received`;
// sealed (final, shareable) once `received` is its length.
struct DocumentPrefix {
  std::shared_ptr<const MemoryFile> file;
  std::uint64_t received = 0;
};

// How many bytes from the start a reader needs, given the document's length.
using NeededBytes = std::function<std::uint64_t(std::uint64_t length)>;

// How much of the document has arrived: `received` of `length` bytes.
using DocumentProgress = std::function<void(std::uint64_t received, std::uint64_t length)>;

// Calls `done` with the window `label`'s copy of document `doc_id` of the configured project once
// its length is known and it holds its first needed(length) bytes: at once (on the calling thread)
// when it does, else on the blocking pool as the download goes on; or with the error
// shared_document_bytes would answer when the download fails first (a memory file that cannot be
// made or written ends the download as a read error, and a body of no announced length that
// cannot be put in one fails with internal "内存文件失败：<system error>"). Never blocks. A window that
// asks for another document than the one it keeps replaces it. `progress`, when given, is called
// on the downloading thread after each block that arrives while the reader still waits (once the
// document's length is known), never after `done`.
void read_window_document(std::string_view label, std::int64_t doc_id, NeededBytes needed,
                          std::function<void(Result<DocumentPrefix>)> done, DocumentProgress progress = {});

// Starts downloading document `doc_id` of the configured project for the window `label`, unless
// the window keeps that document already (downloaded or under way); the window's readers then
// find it there. Never blocks.
void fetch_window_document(std::string_view label, std::int64_t doc_id);

// The window `label` has gone: its document is dropped (a download still running goes on for
// those waiting on it, and is not kept).
void forget_window_document(std::string_view label);

}  // namespace brenlo
