// The shell's platform backend on GTK 3 and WebKitGTK 4.1: windows and their webviews, the
// application scheme, the page bridge, memory files sent to pages through the page extension,
// navigation rules, dialogs, printing, the default-handler launcher, the WebDriver automation hook
// and the engine's orderly end when the program quits. Everything here runs on the GTK main thread
// except the task queue's post_to_main_thread.
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/ui_language.h"
#include "platform/folders.h"
#include "platform/process_watch.h"
#include "shell/app_origin.h"
#include "shell/backend.h"
#include "shell/data_routes.h"
#include "shell/ipc_router.h"
#include "shell/page_protocol.h"
#include "shell/scheme.h"
#include "shell/scheme_stream.h"
#include "shell/shared_bytes.h"
#include "shell/unresponsive_page_texts.h"
#include "shell/web_process_guard.h"
#include "shell/window_events.h"

namespace brenlo::shell {
namespace {

struct MousePress {
  bool known = false;
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
};

struct WindowEntry {
  std::string label;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // A window created hidden keeps its webview in an off-screen window until it is first shown:
  // WebKit pauses animation frames of pages in unmapped windows, and a hidden page must still
  // run its start-up. While parked the view renders without acceleration (a view that has been
  // composited into one toplevel does not draw after moving to another).
  GtkWidget* parking = nullptr;
  WebKitHardwareAccelerationPolicy acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  MousePress last_press;
  int width = 0;
  int height = 0;
  std::vector<gint64> restores;  // when its page was loaded again after its web process ended (monotonic µs)
  // Whether its page answers (on_liveness_tick): when the check waiting for an answer was sent
  // (monotonic µs, 0 for none), the number of the last check, and the notice shown meanwhile.
  gint64 liveness_sent = 0;
  guint64 liveness_check = 0;
  GtkWidget* unresponsive_notice = nullptr;
};

struct Backend {
  const ShellAppContext* context = nullptr;
  BackendOptions options;
  std::thread::id main_thread;
  WebKitWebContext* web_context = nullptr;  // null once the program is quitting
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows;
  bool automation_view_given = false;
  std::unique_ptr<WebProcessGuard> memory_guard;  // from start-up until the engine is shut down
};

Backend& backend() {
  static Backend& instance = *new Backend;  // never destroyed: other threads may still post
  return instance;
}

WindowEntry* find_window(std::string_view label) {
  auto found = backend().windows.find(label);
  return found == backend().windows.end() ? nullptr : found->second.get();
}

AppError no_window(std::string_view label) { return internal_error("window not found: " + std::string(label)); }

// ---- the main thread's task queue ---------------------------------------------------------

struct TaskQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool scheduled = false;
};

TaskQueue& task_queue() {
  static TaskQueue& queue = *new TaskQueue;
  return queue;
}

gboolean drain_task_queue(gpointer) {
  TaskQueue& queue = task_queue();
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.tasks.empty()) {
        queue.scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    task();
  }
}

// ---- the application scheme ---------------------------------------------------------------

// The stream of a reply's body and its length: an open file read as the engine asks, or bytes
// the engine reads in place.
std::pair<GInputStream*, gint64> body_stream(AppResponse& response) {
  if (response.streamed) {
    return {scheme_file_stream(response.streamed->file.release(), response.streamed->length),
            static_cast<gint64>(response.streamed->length)};
  }
  auto* body = new ReplyBody(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->bytes().data(), body->bytes().size(),
                                             [](gpointer owner) { delete static_cast<ReplyBody*>(owner); }, body);
  GInputStream* stream = scheme_body_stream(bytes);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  return {stream, length};
}

void finish_scheme_request(WebKitURISchemeRequest* request, AppResponse response) {
  const auto [stream, length] = body_stream(response);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(reply, response.status, soup_status_get_phrase(response.status));
  webkit_uri_scheme_response_set_content_type(reply,
                                              response.content_type.empty() ? "text/plain" : response.content_type.c_str());
  if (!response.content_policy.empty() || !response.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!response.content_policy.empty()) {
      soup_message_headers_append(headers, "Content-Security-Policy", response.content_policy.c_str());
    }
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
}

std::string label_of_view(WebKitWebView* view) {
  for (const auto& [label, entry] : backend().windows) {
    if (entry->view == view) return label;
  }
  return {};
}

// A data route answers later, from another thread: the request is kept alive until then and
// finished on the main thread.
bool serve_from_data_route(WebKitURISchemeRequest* request) {
  const auto path = app_request_path(webkit_uri_scheme_request_get_uri(request));
  if (!path) return false;
  const std::string caller = label_of_view(webkit_uri_scheme_request_get_web_view(request));
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = request_headers != nullptr ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  g_object_ref(request);
  const bool served = serve_data_route(*path, caller, range != nullptr ? range : "", [request](DataReply reply) {
    post_to_main_thread([request, reply = std::move(reply)]() mutable {
      finish_scheme_request(request, {reply.status, std::move(reply.content_type), std::move(reply.body), {},
                                      std::move(reply.headers), std::move(reply.streamed)});
      g_object_unref(request);
    });
  });
  if (!served) g_object_unref(request);
  return served;
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  if (serve_from_data_route(request)) return;
  finish_scheme_request(request, serve_app_request(backend().context->files, webkit_uri_scheme_request_get_uri(request)));
}

// ---- the page bridge -----------------------------------------------------------------------

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  PageReply answer = [js, reply](const std::string& envelope) {
    JSCValue* text = jsc_value_new_string(js, envelope.c_str());
    webkit_script_message_reply_return_value(reply, text);
    g_object_unref(text);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  // Only the application's own pages may call: the bridge script is injected into them alone,
  // and the top-level page must still be on the application's origin.
  const char* uri = webkit_web_view_get_uri(entry->view);
  if (uri == nullptr || !is_app_origin_url(uri) || !jsc_value_is_string(value)) {
    answer(error_envelope("IPC refused: the calling page is not one of the application's pages"));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  const std::string message(text);
  g_free(text);
  handle_page_message(entry->label, message, std::move(answer));
  return TRUE;
}

std::string with_window_label(std::string script, std::string_view label) {
  for (auto at = script.find(kWindowLabelPlaceholder); at != std::string::npos;
       at = script.find(kWindowLabelPlaceholder, at + label.size())) {
    script.replace(at, kWindowLabelPlaceholder.size(), label);
  }
  return script;
}

// ---- printing ------------------------------------------------------------------------------

// window.print() gets WebKit's own handling: GTK's print dialog, whose "Print to File" writes a
// PDF. WebKit ignores window.print() in a view that automation controls, so a program started
// with --automation and given a PDF file in this variable replaces window.print() in its pages:
// the page is printed to that file without a dialog, then receives "afterprint" as it would
// after the dialog.
constexpr const char* kAutomationPrintVariable = "BRENLO_AUTOMATION_PRINT_PDF";
constexpr const char* kAutomationPrintHandler = "brenloAutomationPrint";
constexpr const char* kAutomationPrintScript =
    "window.print = () => window.webkit.messageHandlers.brenloAutomationPrint.postMessage(null);";

// The PDF file that window.print() writes to, or nullptr when printing keeps the dialog.
const char* automation_print_target() {
  if (!backend().options.automation) return nullptr;
  const char* target = g_getenv(kAutomationPrintVariable);
  return target != nullptr && *target != '\0' ? target : nullptr;
}

// `data` is the printing window's label: the window may be gone by the time printing ends.
void on_automation_print_finished(WebKitPrintOperation* operation, gpointer data) {
  (void)evaluate_script(*static_cast<std::string*>(data), "window.dispatchEvent(new Event('afterprint'));");
  g_object_unref(operation);
}

void on_automation_print_request(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  gchar* uri = g_filename_to_uri(automation_print_target(), nullptr, nullptr);
  if (uri == nullptr) return;
  GtkPrintSettings* settings = gtk_print_settings_new();
  // GTK names its file printer in the user's language.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  WebKitPrintOperation* operation = webkit_print_operation_new(entry->view);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_automation_print_finished), new std::string(entry->label),
                        [](gpointer label, GClosure*) { delete static_cast<std::string*>(label); }, G_CONNECT_DEFAULT);
  webkit_print_operation_print(operation);
}

void add_automation_printing(WebKitUserContentManager* content, WindowEntry& entry, const gchar* const* pages) {
  if (automation_print_target() == nullptr) return;
  WebKitUserScript* script = webkit_user_script_new(kAutomationPrintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kAutomationPrintHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_automation_print_request), &entry);
  webkit_user_content_manager_register_script_message_handler(content, kAutomationPrintHandler);
}

WebKitUserContentManager* make_content_manager(WindowEntry& entry) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const gchar* const allow_list[] = {app_pages.c_str(), nullptr};
  for (const std::string& script : backend().context->global_scripts) {
    const std::string source = with_window_label(script, entry.label);
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  g_signal_connect(content, "script-message-with-reply-received::brenlo", G_CALLBACK(on_page_message), &entry);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "brenlo", nullptr);
  add_automation_printing(content, entry, allow_list);
  return content;
}

// ---- webview signals -----------------------------------------------------------------------

// Pages stay on the application's origin: any other top-level or frame navigation is dropped,
// and so is every request for a new window (links meant for the browser go through the opener).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && navigation_allowed(uri)) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) handle_page_replaced(static_cast<WindowEntry*>(data)->label);
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<WindowEntry*>(data)->last_press = {true, event->button, static_cast<gint>(event->x_root),
                                                   static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

// ---- a page whose web process ended ------------------------------------------------------

// A page whose web process ended is loaded again where it was, and told why (restored_page_url),
// rather than left as a blank window. Ended past the memory limit or stopped by the user, it was
// most likely taken by what it showed: the page then comes back without that content (the page
// leaves it out when told why), so that it cannot take its process again. A page that keeps
// ending its process all the same is loaded again a few times a minute at most.
constexpr std::size_t kMaxRestoresPerMinute = 3;
constexpr gint64 kMinuteMicroseconds = 60 * G_USEC_PER_SEC;
// An end the memory guard caused is heard of within this time (the engine learns of it at once).
constexpr auto kGuardEndHeardWithin = std::chrono::seconds(5);

void reset_liveness(WindowEntry& entry);

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return "stopped";  // only the notice asks for it
  const auto& guard = backend().memory_guard;
  const bool guard_ended_one =
      guard && guard->ended_one_since(WebProcessGuard::Clock::now() - kGuardEndHeardWithin);
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || guard_ended_one ? "memory" : "ended";
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  reset_liveness(*entry);
  const gint64 now = g_get_monotonic_time();
  std::erase_if(entry->restores, [now](gint64 at) { return now - at >= kMinuteMicroseconds; });
  if (entry->restores.size() >= kMaxRestoresPerMinute) return;
  entry->restores.push_back(now);
  const char* current = webkit_web_view_get_uri(view);
  const std::string page = current != nullptr && is_app_origin_url(current) ? current : entry->options.url;
  webkit_web_view_load_uri(view, restored_page_url(page, termination_reason(reason)).c_str());
}

// ---- a page that stops answering -----------------------------------------------------------

// Every second each shown window's page is asked for a trivial answer, in a script world of its
// own; a page that has not answered for 10 s (a script that never returns, a drawing that takes
// minutes) gets the window's own notice offering to stop it, as browsers do. Stopping it ends its
// web process, and the page comes back as after any end (on_web_process_terminated). The notice
// closes by itself once the page answers again.
constexpr gint64 kUnresponsiveMicroseconds = 10 * G_USEC_PER_SEC;
constexpr guint kLivenessTickMilliseconds = 1000;
constexpr const char* kLivenessWorld = "brenlo-liveness";
constexpr gint kWaitResponse = 1;
constexpr gint kStopResponse = 2;

struct LivenessCheck {
  std::string label;
  guint64 number = 0;
};

void close_unresponsive_notice(WindowEntry& entry) {
  if (entry.unresponsive_notice != nullptr) gtk_widget_destroy(entry.unresponsive_notice);
  entry.unresponsive_notice = nullptr;
}

// Checks that were sent before are answered in vain.
void reset_liveness(WindowEntry& entry) {
  entry.liveness_sent = 0;
  ++entry.liveness_check;
  close_unresponsive_notice(entry);
}

// Any answer counts, a failure included: the web process took the request up.
void on_liveness_answer(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<LivenessCheck> check(static_cast<LivenessCheck*>(data));
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  WindowEntry* entry = find_window(check->label);
  if (entry != nullptr && entry->liveness_check == check->number) reset_liveness(*entry);
}

void send_liveness_check(WindowEntry& entry, gint64 now) {
  entry.liveness_sent = now;
  auto* check = new LivenessCheck{entry.label, ++entry.liveness_check};
  webkit_web_view_evaluate_javascript(entry.view, "0", -1, kLivenessWorld, nullptr, nullptr, on_liveness_answer, check);
}

void on_unresponsive_notice_response(GtkDialog*, gint response, gpointer data) {
  const std::string label = *static_cast<const std::string*>(data);
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return;
  close_unresponsive_notice(*entry);
  if (response == kStopResponse) webkit_web_view_terminate_web_process(entry->view);
  else entry->liveness_sent = g_get_monotonic_time();  // waited for: counted again from now
}

void show_unresponsive_notice(WindowEntry& entry) {
  const char* title = gtk_window_get_title(GTK_WINDOW(entry.window));
  const UnresponsivePageTexts texts = unresponsive_page_texts(title != nullptr ? title : "", ui_language_is_english());
  GtkWidget* notice = gtk_message_dialog_new(GTK_WINDOW(entry.window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", texts.heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(notice), "%s", texts.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(notice), texts.heading.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(notice), texts.wait.c_str(), kWaitResponse, texts.stop.c_str(), kStopResponse,
                         nullptr);
  g_signal_connect_data(notice, "response", G_CALLBACK(on_unresponsive_notice_response), new std::string(entry.label),
                        [](gpointer label, GClosure*) { delete static_cast<std::string*>(label); }, GConnectFlags{});
  entry.unresponsive_notice = notice;
  gtk_widget_show(notice);
}

gboolean on_liveness_tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  for (const auto& [label, entry] : backend().windows) {
    if (!gtk_widget_get_visible(entry->window)) continue;
    if (entry->liveness_sent == 0) send_liveness_check(*entry, now);
    else if (entry->unresponsive_notice == nullptr && now - entry->liveness_sent >= kUnresponsiveMicroseconds) {
      show_unresponsive_notice(*entry);
    }
  }
  return G_SOURCE_CONTINUE;
}

// ---- window signals ------------------------------------------------------------------------

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  handle_close_request(static_cast<WindowEntry*>(data)->label);
  return TRUE;  // the core decides: it destroys the window or lets a page handle the request
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (event->width != entry->width || event->height != entry->height) {
    entry->width = event->width;
    entry->height = event->height;
    handle_window_resized(entry->label);
  }
  return FALSE;
}

// Maximizing a window that already has the size of the work area leaves its size alone, so no
// configure event reports it; pages that follow the maximized state still need to hear of it.
gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    handle_window_resized(static_cast<WindowEntry*>(data)->label);
  }
  return FALSE;
}

void on_realize(GtkWidget* widget, gpointer data) {
  const WindowOptions& options = static_cast<WindowEntry*>(data)->options;
  if (options.minimizable && options.maximizable && options.resizable) return;
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (options.resizable) functions |= GDK_FUNC_RESIZE;
  if (options.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (options.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  const std::string label = entry->label;
  g_signal_handlers_disconnect_by_data(entry->view, entry);
  g_signal_handlers_disconnect_by_data(entry->content, entry);
  g_signal_handlers_disconnect_by_data(entry->window, entry);
  if (entry->parking != nullptr) gtk_widget_destroy(entry->parking);
  backend().windows.erase(label);
  handle_window_destroyed(label);
  if (backend().windows.empty()) gtk_main_quit();
}

// ---- window construction -------------------------------------------------------------------

WebKitSettings* make_settings() {
  return webkit_settings_new_with_settings("enable-developer-extras", FALSE, "javascript-can-open-windows-automatically",
                                           FALSE, "allow-file-access-from-file-urls", FALSE,
                                           "allow-universal-access-from-file-urls", FALSE, nullptr);
}

GdkRGBA to_gdk(const std::array<std::uint8_t, 4>& rgba) {
  return {rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
}

WebKitWebView* make_view(WindowEntry& entry) {
  WebKitSettings* settings = make_settings();
  entry.content = make_content_manager(entry);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend().web_context,
                                            "user-content-manager", entry.content, "settings", settings,
                                            "is-controlled-by-automation", backend().options.automation, nullptr));
  g_object_unref(settings);
  g_object_unref(entry.content);  // the view holds it
  if (entry.options.transparent_background) {
    const GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (entry.options.background_color) {
    const GdkRGBA color = to_gdk(*entry.options.background_color);
    webkit_web_view_set_background_color(view, &color);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &entry);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &entry);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &entry);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &entry);
  return view;
}

GtkWidget* make_toplevel(WindowEntry& entry) {
  const WindowOptions& options = entry.options;
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width, options.height);
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_resizable(window, options.resizable);
  if (!options.resizable) gtk_widget_set_size_request(GTK_WIDGET(entry.view), options.width, options.height);
  if (options.min_width || options.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width.value_or(0);
    geometry.min_height = options.min_height.value_or(0);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_keep_above(window, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, options.skip_taskbar);
  gtk_window_set_focus_on_map(window, options.focus);
  if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete_event), &entry);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure_event), &entry);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state_event), &entry);
  g_signal_connect(widget, "realize", G_CALLBACK(on_realize), &entry);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroy), &entry);
  return widget;
}

void park_view(WindowEntry& entry) {
  WebKitSettings* settings = webkit_web_view_get_settings(entry.view);
  entry.acceleration = webkit_settings_get_hardware_acceleration_policy(settings);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  entry.parking = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(entry.parking), entry.options.width, entry.options.height);
  gtk_container_add(GTK_CONTAINER(entry.parking), GTK_WIDGET(entry.view));
  gtk_widget_show_all(entry.parking);
}

void unpark_view(WindowEntry& entry) {
  if (entry.parking == nullptr) return;
  GtkWidget* view = GTK_WIDGET(entry.view);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(entry.parking), view);
  gtk_container_add(GTK_CONTAINER(entry.window), view);
  g_object_unref(view);
  gtk_widget_show(view);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(entry.view), entry.acceleration);
  gtk_widget_destroy(entry.parking);
  entry.parking = nullptr;
}

// ---- automation ----------------------------------------------------------------------------

// A WebDriver session drives the main window's view; it asks for it once.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer) {
  WindowEntry* main = find_window("main");
  if (main == nullptr || backend().automation_view_given) return nullptr;
  backend().automation_view_given = true;
  return main->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  const PackageInfo& package = backend().context->package;
  guint64 major = 0, minor = 0, micro = 0;
  std::sscanf(package.version.c_str(), "%lu.%lu.%lu", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, package.package_name.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), nullptr);
}

// ---- start-up ------------------------------------------------------------------------------

// What a page may cost: a web process whose resident memory passes 2 GiB is ended by the
// program's own guard (WebProcessGuard), whatever the page does, and its page comes back without
// its content (on_web_process_terminated). Past 1 GiB and 1.5 GiB the engine first frees what it
// can spare (caches, then decoded images and compiled code), checked every second; its own end of
// a process, at 3 GiB, only backs the guard up.
constexpr guint kWebProcessMemoryLimitMiB = 2048;
constexpr gdouble kFreeCachesAt = 0.5;
constexpr gdouble kFreeEverythingSpareAt = 0.75;
constexpr gdouble kEndProcessAt = 1.5;
constexpr gdouble kMemoryCheckSeconds = 1;
constexpr auto kMemoryGuardPeriod = std::chrono::milliseconds(500);

WebKitMemoryPressureSettings* web_process_memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kWebProcessMemoryLimitMiB);
  // Each threshold must lie above the one before it, the defaults included: the strict one first.
  webkit_memory_pressure_settings_set_strict_threshold(settings, kFreeEverythingSpareAt);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kFreeCachesAt);
  webkit_memory_pressure_settings_set_kill_threshold(settings, kEndProcessAt);
  webkit_memory_pressure_settings_set_poll_interval(settings, kMemoryCheckSeconds);
  return settings;
}

WebKitWebContext* make_web_context(bool automation) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (const auto folder = app_data_dir()) {
    // The pages' local storage lives here, beside the configuration.
    const std::string data = (*folder / "webview").string();
    const std::string cache = (*folder / "webview" / "cache").string();
    manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                              cache.c_str(), nullptr);
  }
  WebKitMemoryPressureSettings* memory = web_process_memory_settings();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_clear_object(&manager);
  // The page extension lies beside the executable, wherever the program was started from.
  if (const auto folder = executable_dir()) {
    const std::string extensions = (*folder / page_extension::kPageExtensionFolder).string();
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  }
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  return context;
}

void set_default_icon(std::span<const std::uint8_t> rgba) {
  if (rgba.size() != 16 * 16 * 4) return;
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

GtkWindow* dialog_parent() {
  WindowEntry* main = find_window("main");
  return main != nullptr && main->parking == nullptr ? GTK_WINDOW(main->window) : nullptr;
}

// GTK's filter patterns are case-sensitive; "md" becomes "*.[mM][dD]".
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower == upper) pattern.push_back(c);
    else pattern += std::string("[") + lower + upper + "]";
  }
  return pattern;
}

using PathAnswer = std::function<void(std::optional<std::string>)>;

void on_file_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PathAnswer> done(static_cast<PathAnswer*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = file;
      g_free(file);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(std::move(chosen));
}

using ChoiceAnswer = std::function<void(bool)>;

void on_message_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChoiceAnswer> done(static_cast<ChoiceAnswer*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(response == GTK_RESPONSE_OK);
}

// ---- quitting ------------------------------------------------------------------------------

// Every helper process of the engine (network, web) runs a program from the engine's own folder,
// named after its interface version; a sandboxed helper names it among its wrapper's arguments.
constexpr std::string_view kEngineHelperMarker = "webkit2gtk-4.1/";
// The helpers that run the pages.
constexpr std::string_view kWebProcessMarker = "webkit2gtk-4.1/WebKitWebProcess";
// A web process ends as soon as the engine lets it go, unless a page keeps it busy (a script, a
// drawing that takes minutes): left alone it would run on long after the program. By then it holds
// nothing of the user's (what pages store is the network process's to write), so one still
// running after this grace is ended.
constexpr guint kWebProcessGraceMilliseconds = 1000;
// How long the program waits at most for the engine's helpers to end when it quits; those still
// running then are ended.
constexpr guint kEngineShutdownLimitSeconds = 10;

struct EngineShutdown {
  GMainLoop* loop = nullptr;
  std::vector<WatchedProcess> helpers;  // every helper
  std::vector<WatchedProcess> pages;    // the web processes among them, watched a second time
  std::size_t running = 0;        // helpers not yet ended
};

void end_every(const std::vector<WatchedProcess>& processes) {
  for (const WatchedProcess& process : processes) (void)end_watched_process(process.watch);
}

gboolean on_engine_helper_ended(gint, GIOCondition, gpointer data) {
  auto* shutdown = static_cast<EngineShutdown*>(data);
  if (--shutdown->running == 0) g_main_loop_quit(shutdown->loop);
  return G_SOURCE_REMOVE;
}

gboolean on_web_process_grace_over(gpointer data) {
  end_every(static_cast<EngineShutdown*>(data)->pages);
  return G_SOURCE_REMOVE;
}

gboolean on_engine_shutdown_limit(gpointer data) {
  auto* shutdown = static_cast<EngineShutdown*>(data);
  end_every(shutdown->helpers);
  g_main_loop_quit(shutdown->loop);
  return G_SOURCE_REMOVE;
}

GSource* attach_source(GSource* source, GSourceFunc callback, gpointer data) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, nullptr);
  return source;
}

// Lets the engine finish before the program ends, and ends what of it would outlive the program.
// Its network process keeps the pages' local storage (every page setting, the recent searches)
// and commits a page's writes half a second after they are made: a program that ended before it
// left it writing on its own, so that the program started again at once could read the storage
// without the last writes, and a session that ended the process group cut them off. Released by
// this process, the engine writes what it holds and ends its helpers; the main loop runs
// meanwhile, since the engine's messages pass through it, until every helper has ended. A web
// process still busy after a short grace is ended, and so is every helper left at the limit, so
// that no page keeps a process running after the program. Helpers that cannot be listed are not
// waited for.
void shut_down_web_engine() {
  backend().memory_guard.reset();
  auto helpers = watch_child_processes(kEngineHelperMarker);
  auto pages = watch_child_processes(kWebProcessMarker);
  g_clear_object(&backend().web_context);
  if (!helpers || helpers->empty()) return;
  EngineShutdown shutdown{g_main_loop_new(nullptr, FALSE), std::move(*helpers),
                          pages ? std::move(*pages) : std::vector<WatchedProcess>{}, 0};
  shutdown.running = shutdown.helpers.size();
  std::vector<GSource*> sources;
  for (const WatchedProcess& helper : shutdown.helpers) {
    GSource* source = g_unix_fd_source_new(helper.watch.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    sources.push_back(attach_source(source, G_SOURCE_FUNC(on_engine_helper_ended), &shutdown));
  }
  sources.push_back(attach_source(g_timeout_source_new(kWebProcessGraceMilliseconds), on_web_process_grace_over,
                                  &shutdown));
  sources.push_back(attach_source(g_timeout_source_new_seconds(kEngineShutdownLimitSeconds), on_engine_shutdown_limit,
                                  &shutdown));
  g_main_loop_run(shutdown.loop);
  for (GSource* source : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_loop_unref(shutdown.loop);
}

// Asked to end by the system (a session that ends, a terminal's interrupt): every window goes as
// if closed, so that the program ends as it does after its last window, its helpers with it.
gboolean on_end_requested(gpointer) {
  std::vector<GtkWidget*> windows;
  for (const auto& [label, entry] : backend().windows) windows.push_back(entry->window);
  for (GtkWidget* window : windows) gtk_widget_destroy(window);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  TaskQueue& queue = task_queue();
  std::lock_guard lock(queue.mutex);
  queue.tasks.push_back(std::move(task));
  if (!queue.scheduled) {
    queue.scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_task_queue, nullptr, nullptr);
  }
}

bool on_main_thread() { return std::this_thread::get_id() == backend().main_thread; }

Result<void> start_backend(const ShellAppContext& context, const BackendOptions& options) {
  Backend& state = backend();
  state.context = &context;
  state.options = options;
  state.main_thread = std::this_thread::get_id();
  g_set_prgname(context.package.package_name.c_str());
  g_set_application_name(context.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(internal_error(std::string("cannot open display: ") + (display != nullptr ? display : "")));
  }
  set_default_icon(context.default_icon_rgba);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_end_requested, nullptr);
  state.web_context = make_web_context(options.automation);
  state.memory_guard = std::make_unique<WebProcessGuard>(std::string(kWebProcessMarker),
                                                         std::uint64_t{kWebProcessMemoryLimitMiB} << 20, kMemoryGuardPeriod);
  g_timeout_add(kLivenessTickMilliseconds, on_liveness_tick, nullptr);
  return create_window(context.main_window);
}

void run_backend_loop(std::function<void()> on_start) {
  post_to_main_thread(std::move(on_start));
  gtk_main();
  shut_down_web_engine();
}

Result<void> create_window(const WindowOptions& options) {
  if (backend().web_context == nullptr) return fail(internal_error("the program is quitting"));
  if (!valid_window_label(options.label)) return fail(internal_error("invalid window label " + options.label));
  if (find_window(options.label) != nullptr) return fail(internal_error("window exists already: " + options.label));
  auto owned = std::make_unique<WindowEntry>();
  WindowEntry& entry = *owned;
  entry.label = options.label;
  entry.options = options;
  entry.view = make_view(entry);
  entry.window = make_toplevel(entry);
  backend().windows.emplace(entry.label, std::move(owned));
  if (options.visible) {
    gtk_container_add(GTK_CONTAINER(entry.window), GTK_WIDGET(entry.view));
    gtk_widget_show_all(entry.window);
  } else {
    park_view(entry);
  }
  webkit_web_view_load_uri(entry.view, options.url.c_str());
  return {};
}

bool window_exists(std::string_view label) { return find_window(label) != nullptr; }

std::vector<std::string> window_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, entry] : backend().windows) labels.push_back(label);
  return labels;
}

Result<void> show_window(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  unpark_view(*entry);
  gtk_window_deiconify(GTK_WINDOW(entry->window));
  gtk_widget_show(entry->window);
  gtk_window_present(GTK_WINDOW(entry->window));
  return {};
}

Result<void> focus_window(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  if (entry->parking == nullptr) gtk_window_present(GTK_WINDOW(entry->window));
  return {};
}

Result<void> minimize_window(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  gtk_window_iconify(GTK_WINDOW(entry->window));
  return {};
}

Result<void> toggle_maximize_window(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  GtkWindow* window = GTK_WINDOW(entry->window);
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
  return {};
}

Result<bool> window_is_maximized(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  return gtk_window_is_maximized(GTK_WINDOW(entry->window)) != FALSE;
}

// Whether the pointer's button is down now, as the display server sees it (not as the events
// handled so far tell).
bool button_held(GtkWidget* window, guint button) {
  GdkWindow* surface = gtk_widget_get_window(window);
  if (surface == nullptr || button < 1 || button > 5) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
  GdkModifierType state{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

Result<void> start_dragging_window(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  const MousePress& press = entry->last_press;
  // The request comes from the page after the press; a click may have been released by then.
  // Handing the window manager a move without a button down would leave the window following
  // the pointer until the next click.
  if (press.known && entry->parking == nullptr && button_held(entry->window, press.button)) {
    gtk_window_begin_move_drag(GTK_WINDOW(entry->window), static_cast<gint>(press.button), press.root_x, press.root_y,
                               press.time);
  }
  return {};
}

Result<void> destroy_window(std::string_view label) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  gtk_widget_destroy(entry->window);
  return {};
}

Result<void> evaluate_script(std::string_view label, std::string_view script) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  webkit_web_view_evaluate_javascript(entry->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

namespace {

void on_script_answered(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::function<void(bool)>> ran(static_cast<std::function<void(bool)>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  const bool threw = error != nullptr && error->domain == WEBKIT_JAVASCRIPT_ERROR &&
                     error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED;
  const bool page_ran = error == nullptr || threw;
  if (error != nullptr) g_error_free(error);
  (*ran)(page_ran);
}

gboolean run_timed_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> evaluate_script_answered(std::string_view label, std::string_view script, std::function<void(bool ran)> ran) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  webkit_web_view_evaluate_javascript(entry->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, on_script_answered,
                                      new std::function<void(bool)>(std::move(ran)));
  return {};
}

void run_on_main_thread_after(unsigned milliseconds, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_timed_task, new std::function<void()>(std::move(task)),
                     [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Result<void> send_memory_to_page(std::string_view label, std::uint64_t request, UniqueFd memory, std::uint64_t length) {
  WindowEntry* entry = find_window(label);
  if (entry == nullptr) return fail(no_window(label));
  const char* uri = webkit_web_view_get_uri(entry->view);
  if (uri == nullptr || !is_app_origin_url(uri)) return fail(internal_error("the window's page is not the application's"));
  const gint descriptor = memory.release();
  GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&descriptor, 1);  // takes the descriptor
  GVariant* parameters = g_variant_new(page_extension::kSharedBytesParameters, static_cast<guint64>(request),
                                       static_cast<guint64>(length));
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(page_extension::kSharedBytesMessage, parameters, descriptors);
  g_object_unref(descriptors);
  webkit_web_view_send_message_to_page(entry->view, message, nullptr, nullptr, nullptr);  // sinks the message
  return {};
}

void run_file_dialog(const FileDialogRequest& request, std::function<void(std::optional<std::string>)> done) {
  const bool save = request.kind == FileDialogKind::SaveFile;
  const GtkFileChooserAction action = request.kind == FileDialogKind::OpenFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : save                                     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                                                 : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), dialog_parent(), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  }
  if (!request.extensions.empty() && request.kind != FileDialogKind::OpenFolder) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    for (const std::string& extension : request.extensions) {
      gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_dialog_response), new PathAnswer(std::move(done)));
  gtk_widget_show(dialog);
}

void run_message_dialog(std::string_view message, bool ask, std::function<void(bool accepted)> done) {
  const std::string text(message);
  GtkWidget* dialog =
      gtk_message_dialog_new(dialog_parent(), GTK_DIALOG_MODAL, ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_dialog_response), new ChoiceAnswer(std::move(done)));
  gtk_widget_show(dialog);
}

Result<void> launch_default_handler(std::string_view uri) {
  const std::string address(uri);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return fail(internal_error(std::move(text)));
  }
  return {};
}

}  // namespace brenlo::shell
