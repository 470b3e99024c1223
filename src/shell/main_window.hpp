#pragma once

// The application's one window: a GTK window holding the web view that shows the embedded
// front end, with the IPC bridge, the page scripts and the navigation lock-down.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "invoke/shell_services.hpp"
#include "shell/gtk_event_loop.hpp"
#include "shell/gtk_shell_services.hpp"
#include "shell/shell_config.hpp"

namespace tavrel::shell {

// The core's invoke handler: called on the main thread with every call that is not the shell's
// own; answers exactly once through the responder, from any thread.
using InvokeHandler =
    std::function<void(const std::string& name, invoke::InvokeBody body, invoke::InvokeResponder responder)>;

struct WebDataFolders {
  std::filesystem::path data;   // persistent website data (local storage, IndexedDB, …)
  std::filesystem::path cache;  // caches
};

class MainWindow {
 public:
  MainWindow(const ShellConfig& config, const WindowConfig& window, WebDataFolders folders, bool automation,
             GtkEventLoop& loop, GtkShellServices& services, InvokeHandler handler);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Builds the window and its web view, shows it and loads the start page. Main thread.
  Status open();

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Called once the window is gone (closed by the user or by the page).
  void on_closed(std::function<void()> closed) { closed_ = std::move(closed); }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_invoke_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_open_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self);
  static gboolean on_dialog_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_language_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static void on_zoom_changed(GObject* view, GParamSpec*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  void serve(WebKitURISchemeRequest* request);
  bool from_app_origin() const;

  const ShellConfig& config_;
  WindowConfig window_config_;
  WebDataFolders folders_;
  bool automation_;
  GtkEventLoop& loop_;
  GtkShellServices& services_;
  InvokeHandler handler_;
  std::string policy_;
  std::function<void()> closed_;
  std::string language_ = "fr-MA";  // the web engine's preferred language, the page's interface language

  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace tavrel::shell
