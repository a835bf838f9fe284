/*
 * Opens a compound file through libgsf and reads its top-level streams by name. open_ole makes a
 * shared handle, which the other functions borrow for the length of a call. A stream's size is
 * checked before memory is reserved for it, and its libgsf reference is released on each way out.
 */
#include "convert/office/ole_container.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>

namespace brenlo::office {

struct OleDocument {
  // An owned reference, given up when the document is destroyed.
  GsfInfile* infile = nullptr;
  ~OleDocument() {
    if (infile != nullptr) g_object_unref(infile);
  }
};

namespace {

std::string take_error(GError* error) {
  // The message is copied before the error that owns it is freed. A null error gives the general
  // text.
  std::string text = error != nullptr && error->message != nullptr ? error->message : "无法读取复合文档";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

bool has_ole_signature(std::string_view head) {
  // A head shorter than 8 bytes never matches.
  return head.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

OfficeResult<std::shared_ptr<OleDocument>> open_ole(const std::string& path) {
  static const bool initialised = (gsf_init(), true);
  (void)initialised;
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  if (input == nullptr) return other_failure(take_error(error));
  GsfInfile* infile = gsf_infile_msole_new(input, &error);
  // The infile keeps its own reference to the input, so only the local one is dropped. Doing it
  // before the null check covers failure too.
  g_object_unref(input);
  if (infile == nullptr) return other_failure("不是有效的复合文档：" + take_error(error));
  auto document = std::make_shared<OleDocument>();
  document->infile = infile;
  return document;
}

std::vector<std::string> ole_stream_names(const OleDocument& document) {
  std::vector<std::string> names;
  const int count = gsf_infile_num_children(document.infile);
  for (int i = 0; i < count; ++i) {
    if (const char* name = gsf_infile_name_by_index(document.infile, i)) names.emplace_back(name);
  }
  return names;
}

OfficeResult<std::optional<std::string>> read_ole_stream(const OleDocument& document, std::string_view name) {
  GsfInput* stream = gsf_infile_child_by_name(document.infile, std::string(name).c_str());
  if (stream == nullptr) return std::optional<std::string>();
  const gsf_off_t size = gsf_input_size(stream);
  // The negative test comes first because the cast would turn such a size into a huge unsigned
  // one.
  if (size < 0 || static_cast<std::uint64_t>(size) > kLimits.max_entry_size) {
    g_object_unref(stream);
    return limit_exceeded("max_entry_size", std::string(name) + "：" + over_limit_detail(size, kLimits.max_entry_size));
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // An empty stream skips the read, since libgsf returns null for a request of zero bytes and that
  // would look like a failure.
  const bool read = size == 0 || gsf_input_read(stream, size, reinterpret_cast<guint8*>(bytes.data())) != nullptr;
  g_object_unref(stream);
  if (!read) return other_failure("读取复合文档流 " + std::string(name) + " 失败");
  return std::optional<std::string>(std::move(bytes));
}

bool is_encrypted_package(const OleDocument& document) {
  const auto names = ole_stream_names(document);
  // Either name at the top level is enough, and the comparison is case-sensitive.
  return std::ranges::find(names, "EncryptedPackage") != names.end() ||
         std::ranges::find(names, "EncryptionInfo") != names.end();
}

}  // namespace brenlo::office
