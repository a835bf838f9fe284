#include "shell/scheme_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

// A memory stream whose reads stop at kSchemeReadBytes. The memory stream's non-blocking and
// asynchronous reads go through its class's read function, so overriding that one caps them all.
struct BrenloSchemeBody {
  GMemoryInputStream parent;
};

struct BrenloSchemeBodyClass {
  GMemoryInputStreamClass parent_class;
};

G_DEFINE_TYPE(BrenloSchemeBody, brenlo_scheme_body, G_TYPE_MEMORY_INPUT_STREAM)

static gssize brenlo_scheme_body_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                                      GError** error) {
  return G_INPUT_STREAM_CLASS(brenlo_scheme_body_parent_class)
      ->read_fn(stream, buffer, std::min(count, brenlo::shell::kSchemeReadBytes), cancellable, error);
}

static void brenlo_scheme_body_class_init(BrenloSchemeBodyClass* type) {
  G_INPUT_STREAM_CLASS(type)->read_fn = brenlo_scheme_body_read;
}

static void brenlo_scheme_body_init(BrenloSchemeBody*) {}

// A file read at explicit offsets up to a given length: another reader of the same descriptor
// cannot move its position, and a file that grew is not read past what was announced.
struct BrenloSchemeFile {
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 length;
};

struct BrenloSchemeFileClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(BrenloSchemeFile, brenlo_scheme_file, G_TYPE_INPUT_STREAM)

static gssize brenlo_scheme_file_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* file = reinterpret_cast<BrenloSchemeFile*>(stream);
  const guint64 left = file->length - file->offset;
  const gsize wanted = std::min({count, brenlo::shell::kSchemeReadBytes, static_cast<gsize>(left)});
  if (wanted == 0) return 0;
  ssize_t got = 0;
  do {
    got = ::pread(file->fd, buffer, wanted, static_cast<off_t>(file->offset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    const int code = got < 0 ? errno : EIO;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), got < 0 ? g_strerror(code) : "file cut short");
    return -1;
  }
  file->offset += static_cast<guint64>(got);
  return got;
}

static gboolean brenlo_scheme_file_close(GInputStream* stream, GCancellable*, GError**) {
  auto* file = reinterpret_cast<BrenloSchemeFile*>(stream);
  if (file->fd >= 0) ::close(std::exchange(file->fd, -1));
  return TRUE;
}

static void brenlo_scheme_file_finalize(GObject* object) {
  brenlo_scheme_file_close(G_INPUT_STREAM(object), nullptr, nullptr);
  G_OBJECT_CLASS(brenlo_scheme_file_parent_class)->finalize(object);
}

static void brenlo_scheme_file_class_init(BrenloSchemeFileClass* type) {
  G_INPUT_STREAM_CLASS(type)->read_fn = brenlo_scheme_file_read;
  G_INPUT_STREAM_CLASS(type)->close_fn = brenlo_scheme_file_close;
  G_OBJECT_CLASS(type)->finalize = brenlo_scheme_file_finalize;
}

static void brenlo_scheme_file_init(BrenloSchemeFile* file) { file->fd = -1; }

namespace brenlo::shell {

GInputStream* scheme_body_stream(GBytes* bytes) {
  auto* stream = G_MEMORY_INPUT_STREAM(g_object_new(brenlo_scheme_body_get_type(), nullptr));
  g_memory_input_stream_add_bytes(stream, bytes);
  return G_INPUT_STREAM(stream);
}

GInputStream* scheme_file_stream(int fd, guint64 length) {
  auto* stream = reinterpret_cast<BrenloSchemeFile*>(g_object_new(brenlo_scheme_file_get_type(), nullptr));
  stream->fd = fd;
  stream->length = length;
  return G_INPUT_STREAM(stream);
}

}  // namespace brenlo::shell
