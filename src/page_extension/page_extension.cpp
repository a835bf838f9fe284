// The page extension's side of shell/shared_bytes.h, run in the web process.
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/sealed_memory.h"
#include "shell/app_origin.h"
#include "shell/shared_bytes.h"

namespace brenlo::page_extension {
namespace {

// The page keeps the script context of its main frame while that frame shows one of the
// application's pages, and only then: a message finds no context in any other page.
constexpr const char* kAppContextKey = "brenlo-app-context";

bool is_app_page(WebKitWebPage* page) {
  const char* uri = webkit_web_page_get_uri(page);
  return uri != nullptr && shell::is_app_origin_url(uri);
}

// A new document in a frame: in the main frame of an application page the receiving global is
// defined and the page keeps the frame's context; any other main frame leaves the page none.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data(G_OBJECT(page), kAppContextKey, nullptr);
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !shell::is_app_origin_url(uri)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  const std::string script = std::string("Object.defineProperty(window, \"") + kSharedBytesGlobal +
                             "\", { value: Object.seal({ receive: null }) });";
  g_object_unref(jsc_context_evaluate(context, script.c_str(), -1));
  g_object_set_data_full(G_OBJECT(page), kAppContextKey, context, g_object_unref);
}

// A new ArrayBuffer of `length` bytes in the page, or nullptr when the page cannot have one.
JSCValue* new_page_buffer(JSCContext* context, guint64 length) {
  JSCValue* constructor = jsc_context_get_value(context, "ArrayBuffer");
  JSCValue* buffer = jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(length), G_TYPE_NONE);
  g_object_unref(constructor);
  jsc_context_clear_exception(context);
  const bool made = buffer != nullptr && jsc_value_is_array_buffer(buffer);
  gsize size = 0;
  if (made) jsc_value_array_buffer_get_data(buffer, &size);
  if (made && size == length) return buffer;
  g_clear_object(&buffer);
  return nullptr;
}

// A copy of `buffer` made by the page's own script: an array buffer whose memory was written
// through the engine's C interface stays pinned, and the page could not transfer it to a worker.
JSCValue* unpinned_copy(JSCContext* context, JSCValue* buffer) {
  JSCValue* copy = jsc_value_object_invoke_method(buffer, "slice", G_TYPE_DOUBLE, 0.0, G_TYPE_NONE);
  jsc_context_clear_exception(context);
  if (copy != nullptr && jsc_value_is_array_buffer(copy)) return copy;
  g_clear_object(&copy);
  return nullptr;
}

// Asks the kernel to back the whole 2 MB pages within [data, data + length) with huge pages. A
// large buffer's memory is fresh, and copying a document into it costs a page fault for every 4 KB
// (some 5,000 for 20 MB, each dear under virtualisation), which on the page's main thread holds up
// the page's loading; with huge pages they are a few dozen. Only a hint: the copy is the same
// without it.
void prefer_huge_pages(std::byte* data, std::size_t length) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + length) & ~(kHugePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// An ArrayBuffer holding the message's memory file, or null when the file is not the one described
// or the page cannot hold it. The engine keeps every array buffer's memory in a region of its own
// and ends the process rather than make one over memory outside it, such as the mapping: the
// bytes are copied into a buffer of the page, and once more into one the page may transfer.
JSCValue* shared_buffer(JSCContext* context, WebKitUserMessage* message, guint64 length) {
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
  if (descriptors == nullptr || g_unix_fd_list_get_length(descriptors) != 1) return jsc_value_new_null(context);
  const UniqueFd memory(g_unix_fd_list_get(descriptors, 0, nullptr));
  const auto mapping = map_sealed_memory(memory.get(), length);
  JSCValue* filled = mapping ? new_page_buffer(context, length) : nullptr;
  if (filled == nullptr) return jsc_value_new_null(context);
  gsize size = 0;
  auto* data = static_cast<std::byte*>(jsc_value_array_buffer_get_data(filled, &size));
  prefer_huge_pages(data, length);
  if (length > 0) std::memcpy(data, mapping->bytes().data(), length);
  JSCValue* copy = unpinned_copy(context, filled);
  g_object_unref(filled);
  return copy != nullptr ? copy : jsc_value_new_null(context);
}

// Calls the page's receiver, if it has set one, with the request number and the bytes.
void hand_to_page(JSCContext* context, guint64 request, JSCValue* buffer) {
  JSCValue* global = jsc_context_get_value(context, kSharedBytesGlobal);
  JSCValue* receive = jsc_value_is_object(global) ? jsc_value_object_get_property(global, "receive") : nullptr;
  if (receive != nullptr && jsc_value_is_function(receive)) {
    JSCValue* result = jsc_value_function_call(receive, G_TYPE_DOUBLE, static_cast<double>(request), JSC_TYPE_VALUE,
                                               buffer, G_TYPE_NONE);
    g_clear_object(&result);
    jsc_context_clear_exception(context);  // the page's own failure, reported there
  }
  g_clear_object(&receive);
  g_object_unref(global);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kSharedBytesMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!is_app_page(page) || parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kSharedBytesParameters))) {
    return TRUE;
  }
  guint64 request = 0;
  guint64 length = 0;
  g_variant_get(parameters, kSharedBytesParameters, &request, &length);
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kAppContextKey));
  if (context == nullptr) return TRUE;
  JSCValue* buffer = shared_buffer(context, message, length);
  hand_to_page(context, request, buffer);
  g_object_unref(buffer);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace
}  // namespace brenlo::page_extension

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace brenlo::page_extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
