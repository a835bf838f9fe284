/*
 * Moves shared documents between a remote project and local files. Downloads, streamed downloads
 * and uploads all go through send_shared_request, which sends one request and has
 * read_shared_reply turn the reply into a body or an error. An upload passes the path guard and
 * read_attachment before anything is sent. Saving is split in two: shared_document_target settles
 * the path before the download, and write_shared_document later puts the bytes there.
 */
#include "remote/shared_transfer.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "lib/text.h"
#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "remote/remote_client.h"

namespace brenlo {
namespace {

std::string shared_files_path(std::string_view project_id, std::string_view leaf) {
  return "/api/v1/projects/" + std::string(project_id) + "/shared-files/" + std::string(leaf);
}

// The raw body of a 2xx reply; any other status names the head of the body (or, for 404, `path`).
Result<std::string> read_shared_reply(RemoteReply reply, std::string_view path) {
  // Tested before the status, because a 2xx reply can still carry a body that was cut short or
  // went over the limit.
  if (!reply.read_error.empty()) return fail(internal_error("读取响应失败：" + reply.read_error));
  if (reply.status >= 200 && reply.status <= 299) return std::move(reply.body);
  if (reply.status == 404) return fail(internal_error("远程资源不存在：" + std::string(path)));
  const std::string body = remote_error_head(reply);
  if (reply.status == 401 || reply.status == 403) return fail(internal_error("远程鉴权失败：" + body));
  return fail(internal_error("远程请求失败（" + std::to_string(reply.status) + "）：" + body));
}

RemoteRequest document_request(std::string_view project_id, std::int64_t doc_id) {
  RemoteRequest request{"GET", shared_files_path(project_id, "document"), {{"docid", std::to_string(doc_id)}}};
  // 128 << 20 is 134217728 bytes; a longer body comes back as a read error, not as a shortened
  // document.
  request.max_reply_bytes = kMaxSharedDocumentBytes;
  return request;
}

// `request` must outlive the call only; its path is what a 404 names, so the docid, held apart in
// the query, does not show up in that message.
Result<std::string> send_shared_request(const AppConfig& config, const RemoteRequest& request) {
  auto reply = send_remote_request(config, request);
  if (!reply) return fail(reply.error());
  return read_shared_reply(std::move(*reply), request.path);
}

AppError attachment_read_error(const std::error_code& error) {
  return internal_error("读取附件失败：" + error.message());
}

// The whole content of the file to upload, checked in this order: its metadata can be read, its
// size is within the limit, it can be read, and it is a regular file with a name.
Result<FormPart> read_attachment(const std::filesystem::path& file) {
  const auto info = file_info(file);
  if (!info) return fail(attachment_read_error(info.error()));
  // A file of exactly 134217728 bytes passes; one byte more is refused before its content is
  // loaded into memory.
  if (info->size > kMaxSharedDocumentBytes) {
    return fail(invalid_argument("附件超过上限（128MB）"));
  }
  // A folder fails at the read below; a pipe or device is refused first, since reading it could
  // wait forever.
  if (info->kind != FileKind::Regular && info->kind != FileKind::Folder) return fail(invalid_argument("附件必须是普通文件"));
  FormPart part{"uploadFileToServer", utf8_lossy(file.filename().string()), "application/octet-stream", {}};
  // The limit is given again because the size above was taken earlier and the file may have grown
  // since.
  if (const auto error = read_file(file, part.content, kMaxSharedDocumentBytes)) {
    return fail(attachment_read_error(error));
  }
  // Catches what got past the read: a folder that gave no error there, or a path without a last
  // component to send as the file name.
  if (part.file_name.empty() || info->kind != FileKind::Regular) return fail(invalid_argument("附件必须是普通文件"));
  return part;
}

}  // namespace

Result<std::string> download_shared_document(const AppConfig& config, std::string_view project_id,
                                             std::int64_t doc_id) {
  return send_shared_request(config, document_request(project_id, doc_id));
}

Result<void> stream_shared_document(const AppConfig& config, std::string_view project_id, std::int64_t doc_id,
                                    DocumentSink sink) {
  RemoteRequest request = document_request(project_id, doc_id);
  // With the sink set, the body of a 2xx reply goes to it block by block, so below only the error
  // side of the result matters.
  request.success_sink = std::move(sink);
  auto body = send_shared_request(config, request);
  if (!body) return fail(body.error());
  return {};
}

Result<std::filesystem::path> shared_document_target(std::string_view path) {
  auto target = ensure_path_allowed(path, PathAccess::Write, kSharedDocumentExtensions);
  if (!target) return fail(target.error());
  std::error_code ignored;
  // The overload with an error code does not throw; a parent that cannot be examined counts as no
  // folder.
  if (!std::filesystem::is_directory(target->parent_path(), ignored)) {
    return fail(invalid_argument("保存目录不存在"));
  }
  return std::move(*target);
}

Result<void> write_shared_document(const std::filesystem::path& target, std::string_view bytes) {
  if (const auto error = write_file_atomically(target, bytes)) {
    return fail(internal_error("写入文件失败：" + error.message()));
  }
  return {};
}

Result<std::string> upload_shared_document(const AppConfig& config, std::string_view project_id,
                                           const SharedUpload& upload) {
  auto file = ensure_path_allowed(upload.file_path, PathAccess::Upload);
  if (!file) return fail(file.error());
  // Reads the path the guard resolved, not the text in `upload`, so the file that was checked is
  // the one that is opened.
  auto attachment = read_attachment(*file);
  if (!attachment) return fail(attachment.error());
  RemoteRequest request{"POST", shared_files_path(project_id, "shareddoc")};
  // The empty second and third members, file name and content type, make the four texts plain form
  // fields; the parts are listed in the order they are to be sent.
  request.form = {std::move(*attachment),
                  {"doc_name", "", "", upload.doc_name},
                  {"category", "", "", upload.category},
                  {"doc_tags", "", "", upload.doc_tags},
                  {"description", "", "", upload.description}};
  auto body = send_shared_request(config, request);
  if (!body) return fail(body.error());
  return utf8_lossy(*body);
}

}  // namespace brenlo
