/*
 * Implements the shell services the core calls: native file dialogs, yes/no and information boxes,
 * opening a file or address with the default application, and restarting the process. Blocking
 * calls go through on_main, which runs GTK work on the main thread and waits for its callback.
 * From another thread it posts to the event loop and blocks on a future; on the main thread it
 * spins a nested GLib loop. Each shown dialog hands a heap state object to its response signal;
 * the handler takes it back, releases the dialog's references, then delivers the answer. With an
 * AutomationSeam, dialogs take queued answers and launches are recorded instead of performed.
 */
#include "shell/gtk_shell_services.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "shell/dialog_options.hpp"

namespace tavrel::shell {

namespace {

// Default titles, used only when the page sends an empty title.
constexpr const char* kOpenTitle = "Ouvrir un fichier";
constexpr const char* kFolderTitle = "Choisir un dossier";
constexpr const char* kSaveTitle = "Enregistrer le fichier";

// One shown file dialog, alive until its answer has been delivered.
struct FileDialogState {
  invoke::FileDialogRequest request;
  // Each filter holds its own reference, taken with ref_sink, and the response handler releases
  // it.
  std::vector<GtkFileFilter*> filters;  // in the order of request.filters
  std::function<void(DialogPaths)> done;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // With local-only set, every chosen file has a local filename. The list and its strings are
  // freed here.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(files, g_free);
  return paths;
}

void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the state released to the signal, so it is freed when this handler
  // returns.
  std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  DialogPaths answer;
  // Any response other than accept, including closing the window, leaves the answer as nullopt,
  // meaning cancelled.
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths = chosen_paths(chooser);
    if (!paths.empty()) {
      if (state->request.kind == invoke::FileDialogRequest::Kind::Save) {
        std::optional<std::size_t> chosen_filter;
        GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
        for (std::size_t i = 0; i < state->filters.size(); ++i) {
          // The current filter is found by pointer identity among the filters made for this
          // request. A filter that is not ours leaves nullopt, and completion then uses the first
          // filter.
          if (state->filters[i] == current) chosen_filter = i;
        }
        paths = {complete_save_path(paths.front(), state->request.filters, chosen_filter)};
      }
      answer = std::move(paths);
    }
  }
  for (GtkFileFilter* filter : state->filters) g_object_unref(filter);
  g_object_unref(dialog);
  // `done` runs last, after the references are released, so whatever it triggers finds the dialog
  // already released.
  state->done(std::move(answer));
}

void apply_default_path(GtkFileChooser* chooser, const invoke::FileDialogRequest& request) {
  if (!request.default_path || request.default_path->empty()) return;
  const std::filesystem::path path(*request.default_path);
  std::error_code error;
  const bool save = request.kind == invoke::FileDialogRequest::Kind::Save;
  // The error_code overloads make an unreadable path count as "not there" instead of throwing. An
  // absolute existing directory only sets the folder.
  if (path.is_absolute() && std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && path.is_absolute() && std::filesystem::is_directory(path.parent_path(), error)) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (save) {
    // For "/home/u/docs/report.csv", with docs existing, the folder is docs and the suggested name
    // is "report.csv". A relative default still supplies its file name.
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (path.is_absolute() && std::filesystem::exists(path, error)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

struct ConfirmState {
  std::function<void(bool)> done;
};

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ConfirmState> state(static_cast<ConfirmState*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Only "yes" confirms; "no" and closing the box both give false.
  state->done(response == GTK_RESPONSE_YES);
}

// Runs `work` on the main thread and waits for its result (directly when already there).
template <typename T>
T on_main(GtkEventLoop& loop, std::function<void(std::function<void(T)>)> work) {
  // `work` must call its callback exactly once; otherwise the caller waits without end.
  if (GtkEventLoop::on_main_thread()) {
    // A nested loop keeps the window alive while the main thread waits.
    std::optional<T> result;
    GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
    work([&](T value) {
      result = std::move(value);
      g_main_loop_quit(nested);
    });
    // If `work` answered synchronously, as in automation mode, the nested loop is never entered.
    if (!result) g_main_loop_run(nested);
    g_main_loop_unref(nested);
    return std::move(*result);
  }
  // The promise is shared so it stays alive inside the posted task after this frame returns.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  loop.post([work = std::move(work), promise] { work([promise](T value) { promise->set_value(std::move(value)); }); });
  return future.get();
}

}  // namespace

// A null seam means real GTK dialogs and launches; a non-null seam means automation.
GtkShellServices::GtkShellServices(GtkEventLoop& loop, std::vector<std::string> argv, std::unique_ptr<AutomationSeam> seam)
    : loop_(loop), argv_(std::move(argv)), seam_(std::move(seam)) {}

GtkShellServices::~GtkShellServices() = default;

// The window that dialogs are made transient for. It may be null until the window exists.
void GtkShellServices::set_parent(GtkWindow* parent) { parent_ = parent; }

void GtkShellServices::run_file_dialog(const invoke::FileDialogRequest& request,
                                       std::function<void(DialogPaths)> done) {
  if (seam_) {
    auto answer = seam_->next_dialog_answer();
    // A seam read error is treated as a cancel, not reported to the page.
    DialogPaths paths = answer ? std::move(*answer) : DialogPaths();
    if (paths && request.kind == invoke::FileDialogRequest::Kind::Save) {
      // No filter is chosen in automation, so the first filter's extension is added to a bare
      // name.
      paths = std::vector<std::string>{complete_save_path(paths->front(), request.filters, std::nullopt)};
    }
    done(std::move(paths));
    return;
  }

  const bool save = request.kind == invoke::FileDialogRequest::Kind::Save;
  const GtkFileChooserAction action = save               ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = !request.title.empty() ? request.title.c_str()
                      : save                 ? kSaveTitle
                      : request.directory    ? kFolderTitle
                                             : kOpenTitle;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent_, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Local-only files keep the filename-based results of chosen_paths valid.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Multiple selection applies only to opening files, never to save or folder picking.
  gtk_file_chooser_set_select_multiple(chooser, !save && request.multiple && !request.directory);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  auto state = std::make_unique<FileDialogState>();
  state->request = request;
  state->done = std::move(done);
  // Folder pickers get no filters, so state->filters stays empty for them.
  if (!request.directory) {
    for (const invoke::FileFilter& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      // The new filter starts with a floating reference; sinking it gives this code a reference of
      // its own, kept until the response handler.
      g_object_ref_sink(gtk_filter);
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);
      state->filters.push_back(gtk_filter);
    }
  }
  apply_default_path(chooser, request);

  // The handler takes back the released state. The dialog itself is unreferenced there, after its
  // answer.
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_dialog_response), state.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkShellServices::run_confirm(const std::string& title, const std::string& message, std::function<void(bool)> done) {
  // Modal and destroyed with the parent. on_confirm_response destroys it after the first response.
  GtkWidget* box = gtk_message_dialog_new(parent_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  auto state = std::make_unique<ConfirmState>();
  state->done = std::move(done);
  g_signal_connect(box, "response", G_CALLBACK(on_confirm_response), state.release());
  gtk_widget_show(box);
}

std::optional<std::vector<std::string>> GtkShellServices::show_file_dialog(const invoke::FileDialogRequest& request) {
  // The request is captured by value because the lambda may run later on the main thread.
  return on_main<DialogPaths>(loop_, [this, request](std::function<void(DialogPaths)> done) {
    run_file_dialog(request, std::move(done));
  });
}

Status GtkShellServices::open_with_default_application(const std::string& path_or_uri) {
  // An empty path, or one with a NUL that would cut the C string short, is refused before any
  // launch or record.
  if (path_or_uri.empty() || path_or_uri.find('\0') != std::string::npos) {
    return fail(std::string("Invalid path."));
  }
  if (seam_) return seam_->record_opened(path_or_uri);
  return on_main<Status>(loop_, [this, path_or_uri](std::function<void(Status)> done) {
    done(launch_default(path_or_uri));
  });
}

void GtkShellServices::note_refused_navigation(const std::string& uri) {
  if (!seam_) return;
  if (auto noted = seam_->record_refused(uri); !noted) g_warning("%s", noted.error().c_str());
}

Status GtkShellServices::launch_default(const std::string& path_or_uri) {
  std::string uri;
  // Text with a scheme that does not start with '/' is launched as an address as is. Anything else
  // must be an absolute path, converted to a file URI. A relative path such as "docs/a.pdf" is
  // refused.
  if (g_uri_peek_scheme(path_or_uri.c_str()) != nullptr && path_or_uri.front() != '/') {
    uri = path_or_uri;
  } else {
    if (path_or_uri.front() != '/') return fail(std::string("Invalid path."));
    GError* error = nullptr;
    gchar* converted = g_filename_to_uri(path_or_uri.c_str(), nullptr, &error);
    if (converted == nullptr) {
      // The GError text is copied before the error is cleared.
      std::string text = error != nullptr ? error->message : "Invalid path.";
      g_clear_error(&error);
      return fail(text);
    }
    uri = converted;
    g_free(converted);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "Unable to open the file.";
    g_clear_error(&error);
    return fail(text);
  }
  return {};
}

void GtkShellServices::show_message(const std::string& title, const std::string& message) {
  auto show = [this, title, message] {
    // Non-modal and not awaited: the caller continues while the box is shown.
    GtkWidget* box = gtk_message_dialog_new(parent_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                            "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    // Any button or close response destroys the box, since gtk_widget_destroy is connected
    // directly.
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(box);
  };
  if (GtkEventLoop::on_main_thread()) {
    show();
  } else {
    // The lambda holds copies of title and message, so the post outlives the caller's strings.
    loop_.post(show);
  }
}

bool GtkShellServices::confirm(const std::string& title, const std::string& message) {
  // Blocks the caller until the user answers.
  return on_main<bool>(loop_, [this, title, message](std::function<void(bool)> done) {
    run_confirm(title, message, std::move(done));
  });
}

Status GtkShellServices::restart() {
  std::vector<char*> args;
  args.reserve(argv_.size() + 1);
  // The pointers refer into argv_, a member, so they stay valid during the exec. argv_[0] becomes
  // the new process's argv[0].
  for (std::string& arg : argv_) args.push_back(arg.data());
  args.push_back(nullptr);
  ::execv("/proc/self/exe", args.data());
  // execv returns only on failure, leaving errno set.
  return fail(std::string("Unable to restart the application: ") + std::strerror(errno));
}

}  // namespace tavrel::shell
