#pragma once

// Start-up timing for the window benchmark: when TAVREL_BENCH_FIRST_PAINT is set, the first
// finished load of the view reports, on standard output, one line
//   tavrel-bench-paint {"origin":…,"frame":…,"paints":{…}}
// where origin + frame is the wall-clock time (ms) of the first frame painted after the load,
// and paints holds the page's paint timing entries. Shared by the application and the bare
// benchmark window so that both are measured the same way.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace tavrel::shell::paint_probe {

inline constexpr const char* kScript = R"JS(
return await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
  const paints = {};
  for (const entry of performance.getEntriesByType('paint')) paints[entry.name] = entry.startTime;
  resolve(JSON.stringify({ origin: performance.timeOrigin, frame: performance.now(), paints }));
}))));
)JS";

inline void on_result(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value == nullptr) return;
  char* text = jsc_value_to_string(value);
  std::printf("tavrel-bench-paint %s\n", text);
  std::fflush(stdout);
  g_free(text);
  g_object_unref(value);
}

inline void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&on_load_changed), nullptr);
  webkit_web_view_call_async_javascript_function(view, kScript, -1, nullptr, nullptr, nullptr, nullptr, &on_result,
                                                 nullptr);
}

// Connects the probe to `view` when the benchmark asks for it.
inline void attach_if_requested(WebKitWebView* view) {
  if (std::getenv("TAVREL_BENCH_FIRST_PAINT") == nullptr) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
}

}  // namespace tavrel::shell::paint_probe
