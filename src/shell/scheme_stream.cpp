#include "shell/scheme_stream.h"

#include <algorithm>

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

namespace brenlo::shell {

GInputStream* scheme_body_stream(GBytes* bytes) {
  auto* stream = G_MEMORY_INPUT_STREAM(g_object_new(brenlo_scheme_body_get_type(), nullptr));
  g_memory_input_stream_add_bytes(stream, bytes);
  return G_INPUT_STREAM(stream);
}

}  // namespace brenlo::shell
