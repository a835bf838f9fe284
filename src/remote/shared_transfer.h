// The shared documents of a remote project: downloading one document's bytes, saving them where the
// user chose, and posting a local file as a new shared document. The network calls block on one
// request each and read the reply whole.
//
// A failure status is reported with the body's first 160 characters (decoded, invalid UTF-8
// replaced, the token masked), not its JSON detail as read_remote_response gives; a 404 names the
// request path (no base URL, no query). Every such error is internal.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "lib/app_error.h"

namespace brenlo {

// The largest document the service takes from this program, and the largest one it downloads.
inline constexpr std::uint64_t kMaxSharedDocumentBytes = std::uint64_t{128} << 20;

// The file types a shared document may be saved as: lower-case, without the dot.
inline constexpr std::array<std::string_view, 30> kSharedDocumentExtensions = {
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "md",  "log", "mobi", "epub", "png", "jpg", "jpeg",
    "gif", "bmp", "tiff", "webp", "mp3", "wav", "ape",  "m4a", "flac", "zip", "rar", "7z",  "tgz", "gz",  "tar"};

// GET /api/v1/projects/<project_id>/shared-files/document?docid=<doc_id in decimal>: the body of a
// 2xx reply, byte for byte. Errors: the client's, "读取响应失败：…" (a body beyond
// kMaxSharedDocumentBytes included), "远程鉴权失败：<head of body>" (401/403), "远程资源不存在：<path>" (404),
// "远程请求失败（<status>）：<head of body>".
Result<std::string> download_shared_document(const AppConfig& config, std::string_view project_id,
                                             std::int64_t doc_id);

// Receives a document's bytes in order as they arrive, with the length the reply announced (-1
// when it announced none); answering false ends the download with a read error.
using DocumentSink = std::function<bool(std::string_view block, std::int64_t announced)>;

// download_shared_document, handing the body of a 2xx reply to `sink` as it arrives instead of
// answering it. Success means every byte was handed on (a body shorter than announced is a read
// error); the errors are download_shared_document's.
Result<void> stream_shared_document(const AppConfig& config, std::string_view project_id, std::int64_t doc_id,
                                    DocumentSink sink);

// The file a shared document may be saved to, as the path guard resolves `path`; checked before
// anything is downloaded. Errors: the path guard's refusal (Write, kSharedDocumentExtensions),
// invalid argument "保存目录不存在" when the parent is no folder.
Result<std::filesystem::path> shared_document_target(std::string_view path);

// Replaces (or creates) the file at `target` (from shared_document_target) with `bytes`,
// atomically: a failed write leaves any old file whole. Error: internal "写入文件失败：<system error>".
Result<void> write_shared_document(const std::filesystem::path& target, std::string_view bytes);

struct SharedUpload {
  std::string file_path;  // the local file, checked by the path guard for Upload
  std::string doc_name;   // the four texts are sent unchanged, empty ones included
  std::string category;
  std::string doc_tags;
  std::string description;
};

// Posts the file whole as a multipart form to /api/v1/projects/<project_id>/shared-files/shareddoc:
// "uploadFileToServer" (the file, named by its last path component, application/octet-stream),
// then "doc_name", "category", "doc_tags", "description" as plain text parts. Answers the reply body
// as text (invalid UTF-8 replaced). Errors before sending: the guard's refusal, internal
// "读取附件失败：<system error>", invalid argument "附件超过上限（128MB）" (checked before reading) and
// "附件必须是普通文件"; then the client's and the status errors above.
Result<std::string> upload_shared_document(const AppConfig& config, std::string_view project_id,
                                           const SharedUpload& upload);

}  // namespace brenlo
