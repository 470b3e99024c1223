// The baseline of the window benchmark: a bare WebKitGTK window of the application's size that
// loads an empty page from a custom scheme, with nothing else (no bridge, no scripts, no core).
// Reports its first paint like the application does (TAVREL_BENCH_FIRST_PAINT).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/paint_probe.hpp"

namespace {

constexpr const char* kEmptyPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kEmptyPage, static_cast<gssize>(std::strlen(kEmptyPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kEmptyPage)), "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", &serve, nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  tavrel::shell::paint_probe::attach_if_requested(WEBKIT_WEB_VIEW(view));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
