// A test helper that drops a file on the screen the way a person does: a GTK drag source offering
// a file address, and the pointer moved by XTest from the source to the drop point.
//
//   tavrel-e2e-drag-source FILE_URI DROP_X DROP_Y
//
// Exits 0 once the drop has been made.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kSourceX = 1600;
constexpr int kSourceY = 200;
constexpr int kSteps = 30;
constexpr guint kStepMs = 30;
constexpr guint kSettleMs = 500;

struct Drag {
  std::string uri;
  int drop_x = 0;
  int drop_y = 0;
  int step = 0;
  Display* display = nullptr;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
  auto* drag = static_cast<Drag*>(user);
  gchar* uris[] = {const_cast<gchar*>(drag->uri.c_str()), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

gboolean finish(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean release(gpointer user) {
  auto* drag = static_cast<Drag*>(user);
  // A last small move, then the drop.
  XTestFakeMotionEvent(drag->display, -1, drag->drop_x + 1, drag->drop_y + 1, CurrentTime);
  XTestFakeButtonEvent(drag->display, 1, False, CurrentTime);
  XFlush(drag->display);
  g_timeout_add(1500, finish, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean move_step(gpointer user) {
  auto* drag = static_cast<Drag*>(user);
  ++drag->step;
  const int x = kSourceX + (drag->drop_x - kSourceX) * drag->step / kSteps;
  const int y = kSourceY + (drag->drop_y - kSourceY) * drag->step / kSteps;
  XTestFakeMotionEvent(drag->display, -1, x, y, CurrentTime);
  XFlush(drag->display);
  if (drag->step < kSteps) return G_SOURCE_CONTINUE;
  g_timeout_add(kSettleMs, release, drag);  // let the target answer before the drop
  return G_SOURCE_REMOVE;
}

gboolean start(gpointer user) {
  auto* drag = static_cast<Drag*>(user);
  XTestFakeMotionEvent(drag->display, -1, kSourceX, kSourceY, CurrentTime);
  XTestFakeButtonEvent(drag->display, 1, True, CurrentTime);
  XFlush(drag->display);
  g_timeout_add(kStepMs, move_step, drag);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) return 2;
  Drag drag;
  drag.uri = argv[1];
  drag.drop_x = std::atoi(argv[2]);
  drag.drop_y = std::atoi(argv[3]);
  drag.display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), kSourceX - 100, kSourceY - 100);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), &drag);
  gtk_widget_show_all(window);
  g_timeout_add(500, start, &drag);
  g_timeout_add(15000, finish, nullptr);  // never hang a test
  gtk_main();
  return 0;
}
