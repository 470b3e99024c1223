/*
 * Builds the application's one web window: a WebKit context with its own data folders, a custom
 * scheme that serves the bundled front end from GResources under a content security policy, a user
 * content manager with four reply-capable script message channels, and a GTK top-level window
 * holding the view. Each channel handler first checks that the view is on the app origin, then
 * wraps the reply in a shared PendingReply and answers it either at once or later, from a dialog
 * callback or the invoke handler's responder. Signal handlers refuse outside navigation, new
 * windows and permission requests, and keep the zoom level at 1.0. open must run once; destroying
 * the window clears the widget pointers and fires the closed callback, and the destructor releases
 * whatever is left.
 */
#include "shell/main_window.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/json.hpp"
#include "shell/brand_icon.hpp"
#include "shell/bridge.hpp"
#include "shell/dialog_options.hpp"
#include "shell/frontend_assets.hpp"
#include "shell/page_scripts.hpp"
#include "shell/paint_probe.hpp"

namespace tavrel::shell {

namespace {

#ifdef NDEBUG
// Release builds (NDEBUG) turn off both the web inspector and console echo to stdout; debug builds
// turn both on.
constexpr gboolean kDeveloperExtras = FALSE;
#else
constexpr gboolean kDeveloperExtras = TRUE;
#endif

// Sent as a script error, without an envelope, when a message arrives while the view is not
// showing an app-origin page.
constexpr const char* kForeignCaller = "IPC calls are accepted from the application's own pages only.";
// Allow list for every injected page script, so the bridge scripts run only on pages from the app
// scheme.
constexpr const char* kAppPagesPattern = "tavrel://localhost/*";

// A script message's reply, kept until it is answered. Answered and released on the main thread.
class PendingReply {
 public:
  // Takes its own references on the reply and on the JS context the message came from, so the
  // answer can be built after the signal handler has returned; the destructor drops both.
  PendingReply(WebKitScriptMessageReply* reply, JSCValue* message)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Only the first send on a PendingReply reaches the page. Later sends of any kind return at
  // once, so a callback that fires twice cannot answer twice.
  void send_text(const std::string& text) {
    if (answered_) return;
    answered_ = true;
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void send_bool(bool answer) {
    if (answered_) return;
    answered_ = true;
    JSCValue* value = jsc_value_new_boolean(context_, answer ? TRUE : FALSE);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void send_envelope(const invoke::InvokeAnswer& answer) { send_text(encode_envelope(answer)); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  // Shared by send_text and send_bool, so the first answer of either type closes the reply.
  bool answered_ = false;
};

// Shares a pending reply between callbacks; the last holder releases it on the main thread.
std::shared_ptr<PendingReply> hold_reply(GtkEventLoop& loop, WebKitScriptMessageReply* reply, JSCValue* message) {
  // The custom deleter keeps WebKit and JSC releases on the main thread: when the last copy is
  // dropped on a worker thread, the delete is posted to the loop instead. The loop is captured by
  // reference and must outlive every holder.
  return std::shared_ptr<PendingReply>(new PendingReply(reply, message), [&loop](PendingReply* pending) {
    if (GtkEventLoop::on_main_thread()) {
      delete pending;
    } else {
      loop.post([pending] { delete pending; });
    }
  });
}

// A failed answer whose payload is the text as a JSON string.
invoke::InvokeAnswer error_answer(std::string text) { return invoke::InvokeAnswer{false, Json(std::move(text))}; }

// Non-string messages come out as an empty string, which the decoders then reject; the copied text
// is freed with g_free.
std::string message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// Injects into the top frame only, at document start; the manager keeps its own reference, so the
// local one is dropped.
void add_page_script(WebKitUserContentManager* content, const char* source) {
  const char* allow[] = {kAppPagesPattern, nullptr};
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Missing parts stay zero: "2.7" gives 2, 7, 0 and a string with no leading number gives 0, 0, 0.
void version_numbers(const std::string& version, guint64& major, guint64& minor, guint64& micro) {
  major = minor = micro = 0;
  std::sscanf(version.c_str(), "%lu.%lu.%lu", &major, &minor, &micro);
}

}  // namespace

// Only stores its arguments and computes the content security policy once; no GTK or WebKit object
// exists until open.
MainWindow::MainWindow(const ShellConfig& config, const WindowConfig& window, WebDataFolders folders, bool automation,
                       GtkEventLoop& loop, GtkShellServices& services, InvokeHandler handler)
    : config_(config),
      window_config_(window),
      folders_(std::move(folders)),
      automation_(automation),
      loop_(loop),
      services_(services),
      handler_(std::move(handler)),
      policy_(served_content_security_policy(config)) {}

// Handlers are disconnected first so on_window_destroy does not run, or fire the closed callback,
// during destruction. If the window was already destroyed, window_ is null and only the context
// objects are released.
MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_ != nullptr) g_object_unref(content_);
  if (context_ != nullptr) g_object_unref(context_);
  if (data_manager_ != nullptr) g_object_unref(data_manager_);
}

Status MainWindow::open() {
  // A second call fails instead of building a second context and window.
  if (window_ != nullptr) return fail(std::string("The main window already exists."));

  data_manager_ = webkit_website_data_manager_new("base-data-directory", folders_.data.c_str(), "base-cache-directory",
                                                  folders_.cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // French until the page reports the interface language it starts in.
  const char* initial_languages[] = {"fr-MA", nullptr};
  webkit_web_context_set_preferred_languages(context_, initial_languages);
  // The scheme handler gets `this` with no destroy notify, so the context must not outlive this
  // MainWindow; the destructor unrefs it.
  webkit_web_context_register_uri_scheme(context_, kAppScheme, &MainWindow::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  // Automation is allowed only under `--automation`; the session is set up in
  // on_automation_started.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&MainWindow::on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  // The detailed signal names below route each channel to its own handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kInvokeChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kOpenerChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kDialogChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kLanguageChannel, nullptr);
  g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kInvokeChannel).c_str(),
                   G_CALLBACK(&MainWindow::on_invoke_message), this);
  g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kOpenerChannel).c_str(),
                   G_CALLBACK(&MainWindow::on_open_message), this);
  g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kDialogChannel).c_str(),
                   G_CALLBACK(&MainWindow::on_dialog_message), this);
  g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kLanguageChannel).c_str(),
                   G_CALLBACK(&MainWindow::on_language_message), this);
  // The three page scripts are injected in this order on every app page.
  add_page_script(content_, kBridgeScript);
  add_page_script(content_, kOpenerScript);
  add_page_script(content_, kDialogScript);

  // Pages cannot open windows on their own, and file URLs get no extra access.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras",
      kDeveloperExtras, "enable-write-console-messages-to-stdout", kDeveloperExtras, "enable-html5-local-storage", TRUE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);

  // The view keeps its own reference to the settings, so the local one is dropped right after.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                                       "settings", settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&MainWindow::on_permission_request), this);
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&MainWindow::on_zoom_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(&MainWindow::on_view_close), this);
  paint_probe::attach_if_requested(view_);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, window_config_.title.c_str());
  gtk_window_set_default_size(window_, window_config_.width, window_config_.height);
  // Zero-initialised, so only the two minimum sizes count under GDK_HINT_MIN_SIZE.
  GdkGeometry hints{};
  hints.min_width = window_config_.min_width;
  hints.min_height = window_config_.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, window_config_.resizable);
  gtk_window_set_decorated(window_, window_config_.decorations);
  gtk_window_set_accept_focus(window_, window_config_.focus);
  // The brand icon may be null; the window keeps its own reference.
  if (GdkPixbuf* icon = create_brand_icon(); icon != nullptr) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_window_destroy), this);
  // Dialogs and message boxes are parented to this window until on_window_destroy unsets it.
  services_.set_parent(window_);

  // Loads the origin root; serve maps it to an asset or falls back to index.html.
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/").c_str());
  // A window configured as hidden stays hidden, and it is presented only when it accepts focus.
  if (window_config_.visible) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (window_config_.focus) gtk_window_present(window_);
  }
  return {};
}

// The gate for every script message handler. It returns false before open and after the window is
// destroyed (view_ is null), and otherwise checks the view's current URI.
bool MainWindow::from_app_origin() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_origin(uri);
}

// --- Serving the front end -----------------------------------------------------------------

void MainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  // Static trampoline: the user data is the MainWindow passed at registration.
  static_cast<MainWindow*>(self)->serve(request);
}

// URIs outside the app origin get NOT_FOUND. An asset that is not in the resource bundle is
// replaced by /index.html, and its content type then follows index.html. The request fails only if
// index.html is missing too.
void MainWindow::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_app_origin(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string asset = asset_path_for_request(path != nullptr ? path : "/");
  GBytes* bytes = g_resources_lookup_data((kFrontendResourceRoot + asset).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) {
    asset = "/index.html";
    bytes = g_resources_lookup_data((kFrontendResourceRoot + asset).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  }
  if (bytes == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Every successful response carries the policy, nosniff and no-cache headers. The local
  // references are dropped once the request is finished.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string content_type = content_type_for(asset);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy_.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- The IPC bridge ---------------------------------------------------------------------------

gboolean MainWindow::on_invoke_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  // A foreign caller is refused before anything is decoded. Every other path answers through
  // pending and returns TRUE, telling WebKit the reply was taken.
  auto* self = static_cast<MainWindow*>(data);
  if (!self->from_app_origin()) {
    webkit_script_message_reply_return_error_message(reply, kForeignCaller);
    return TRUE;
  }
  auto pending = hold_reply(self->loop_, reply, value);
  auto call = decode_bridge_message(message_text(value));
  if (!call) {
    pending->send_envelope(error_answer(call.error()));
    return TRUE;
  }

  // Open and save dialogs are handled in the shell and refused plugin commands are rejected; only
  // Route::Core reaches the handler.
  switch (route_for(call->name)) {
    case Route::DialogOpen:
    case Route::DialogSave: {
      const auto kind = route_for(call->name) == Route::DialogOpen ? invoke::FileDialogRequest::Kind::Open
                                                                   : invoke::FileDialogRequest::Kind::Save;
      if (call->body.kind != invoke::InvokeBody::Kind::Json) {
        pending->send_envelope(error_answer("invalid args `options` for command `dialog`: the arguments are not JSON"));
        return TRUE;
      }
      auto request = parse_dialog_arguments(call->body.data, kind);
      if (!request) {
        pending->send_envelope(error_answer(request.error()));
        return TRUE;
      }
      // The callback holds pending and a copy of the request, so dialog_answer can shape the reply
      // after the dialog closes without blocking.
      self->services_.run_file_dialog(*request, [pending, request = *request](DialogPaths paths) {
        pending->send_envelope(invoke::InvokeAnswer{true, dialog_answer(request, paths)});
      });
      return TRUE;
    }
    case Route::RefusedPlugin:
      pending->send_envelope(error_answer(plugin_refusal(call->name)));
      return TRUE;
    case Route::Core:
      break;
  }

  // With no handler, every core command gets the "not found" answer.
  if (!self->handler_) {
    pending->send_envelope(error_answer("Command " + call->name + " not found"));
    return TRUE;
  }
  // The responder may be copied and called on any thread. The atomic exchange lets only the first
  // call through, and answers from other threads are posted to the main loop.
  auto once = std::make_shared<std::atomic<bool>>(false);
  GtkEventLoop* loop = &self->loop_;
  invoke::InvokeResponder responder = [pending, once, loop](invoke::InvokeAnswer answer) {
    if (once->exchange(true)) return;
    if (GtkEventLoop::on_main_thread()) {
      pending->send_envelope(answer);
    } else {
      loop->post([pending, answer = std::move(answer)] { pending->send_envelope(answer); });
    }
  };
  // If the handler responds and then throws, the once flag drops the later error answer.
  try {
    self->handler_(call->name, std::move(call->body), responder);
  } catch (const std::exception&) {
    // A WebKit signal handler: nothing may cross back into C; the call is answered instead.
    responder(error_answer("Command " + call->name + " ended abnormally"));
  }
  return TRUE;
}

// Only http, https, mailto and tel links are passed to the default application; other schemes are
// ignored. The page always gets "null", and an open failure is only logged.
gboolean MainWindow::on_open_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->from_app_origin()) {
    webkit_script_message_reply_return_error_message(reply, kForeignCaller);
    return TRUE;
  }
  auto pending = hold_reply(self->loop_, reply, value);
  const std::string url = message_text(value);
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  const std::string kind = scheme != nullptr ? scheme : "";
  g_free(scheme);
  if (kind == "http" || kind == "https" || kind == "mailto" || kind == "tel") {
    if (auto opened = self->services_.open_with_default_application(url); !opened) {
      g_warning("Unable to open a link: %s", opened.error().c_str());
    }
  }
  pending->send_text("null");
  return TRUE;
}

// An undecodable message is answered false. A confirm is answered after the box closes; any other
// kind is answered true before show_message is called.
gboolean MainWindow::on_dialog_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->from_app_origin()) {
    webkit_script_message_reply_return_error_message(reply, kForeignCaller);
    return TRUE;
  }
  auto pending = hold_reply(self->loop_, reply, value);
  const auto dialog = decode_page_dialog(message_text(value));
  if (!dialog) {
    pending->send_bool(false);
    return TRUE;
  }
  const std::string& kind = dialog->kind;
  const std::string& text = dialog->message;
  if (kind == "confirm") {
    self->services_.run_confirm(self->window_config_.title, text, [pending](bool yes) { pending->send_bool(yes); });
  } else {
    pending->send_bool(true);
    self->services_.show_message(self->window_config_.title, text);
  }
  return TRUE;
}

// The reply is true whenever a language was decoded, even if it did not change; only a new value
// resets the preferred languages. Reporting "fr-MA" again at start-up makes no call.
gboolean MainWindow::on_language_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->from_app_origin()) {
    webkit_script_message_reply_return_error_message(reply, kForeignCaller);
    return TRUE;
  }
  auto pending = hold_reply(self->loop_, reply, value);
  const auto language = decode_page_language(message_text(value));
  if (language && *language != self->language_) {
    self->language_ = *language;
    const char* languages[] = {self->language_.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(self->context_, languages);
  }
  pending->send_bool(language.has_value());
  return TRUE;
}

// --- Lock-down ----------------------------------------------------------------------------------

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  // Only in-window navigations to the app origin proceed. New window requests are always refused,
  // even to the app origin, and each refusal is passed to note_refused_navigation. Other decision
  // types return FALSE and get WebKit's default handling.
  auto* self = static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_app_origin(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        self->services_.note_refused_navigation(uri != nullptr ? uri : "");
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Every permission request is denied and reported as handled.
gboolean MainWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Resetting to 1.0 raises notify again, but the check then finds 1.0 and stops.
void MainWindow::on_zoom_changed(GObject* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0) {
    webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
  }
}

// A page-side close destroys the window, which leads to on_window_destroy.
void MainWindow::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(self->window_));
}

// Clearing the pointers makes later messages fail from_app_origin and keeps the destructor from
// destroying the window twice; the parent is unset so no dialog refers to a dead window.
void MainWindow::on_window_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->services_.set_parent(nullptr);
  if (self->closed_) self->closed_();
}

// --- WebDriver --------------------------------------------------------------------------------

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // Gives the WebDriver session the package name and the parsed config version, then connects
  // create-web-view.
  auto* self = static_cast<MainWindow*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.package_name.c_str());
  guint64 major = 0;
  guint64 minor = 0;
  guint64 micro = 0;
  version_numbers(self->config_.version, major, minor, micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&MainWindow::on_automation_create_view), self);
}

// Hands WebDriver the existing view instead of creating one; this is null once the window is
// destroyed.
WebKitWebView* MainWindow::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<MainWindow*>(data)->view_;
}

}  // namespace tavrel::shell
