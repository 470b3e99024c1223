/*
 * Wraps GLib's default main context as the core's EventLoop. Each posted task is boxed on the heap
 * and handed to an idle source that runs it once. The source's destroy notify frees the box
 * whether or not the task ever ran. The constructing thread is recorded so callers can test
 * whether they are already on it.
 */
#include "shell/gtk_event_loop.hpp"

#include <glib.h>

#include <exception>
#include <memory>

namespace tavrel::shell {

namespace {

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  try {
    (*task)();
  } catch (const std::exception& error) {  // a GLib callback: nothing may cross back into C
    g_warning("A main-loop task failed: %s", error.what());
  } catch (...) {
    g_warning("A main-loop task failed.");
  }
  // The idle source is removed after a single run.
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source is removed, after a run or when it is dropped, so each task is
// freed exactly once.
void drop_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Until a loop is constructed this holds a default id that matches no thread, so on_main_thread is
// false everywhere.
std::thread::id GtkEventLoop::main_thread_;

GtkEventLoop::GtkEventLoop() { main_thread_ = std::this_thread::get_id(); }

void GtkEventLoop::post(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  // GLib takes ownership of the released box and frees it through drop_task.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, owned.release(), &drop_task);
}

bool GtkEventLoop::on_main_thread() { return std::this_thread::get_id() == main_thread_; }

}  // namespace tavrel::shell
