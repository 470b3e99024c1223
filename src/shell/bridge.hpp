#pragma once

// The IPC bridge between the page and the core, as plain logic: the message the page script
// sends, the envelope the shell answers with, which calls the shell serves itself, and which
// pages may call at all.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "invoke/shell_services.hpp"

namespace tavrel::shell {

// One call as the page script sends it: JSON text {"cmd": name, "args": JSON text} or
// {"cmd": name, "raw": base64 of the bytes}.
struct BridgeCall {
  std::string name;
  invoke::InvokeBody body;
};

inline constexpr const char* kInvalidBridgeMessage = "Invalid IPC message.";

Result<BridgeCall> decode_bridge_message(std::string_view text);

// A page's alert or confirm box as its script sends it: JSON text {"kind": text, "message": text}.
// Nothing when the text is not such an object.
struct PageDialog {
  std::string kind;
  std::string message;
};
std::optional<PageDialog> decode_page_dialog(std::string_view text);

// The interface language a page reports ("fr" or "ar", as the text of its message) as the web
// engine's preferred language: "fr-MA" or "ar-MA" (the Moroccan formats, Latin digits), so that
// the controls the engine draws (date and month fields) follow the interface, not the machine's
// locale. Nothing for any other text.
std::optional<std::string> decode_page_language(std::string_view text);

// The answer as JSON text: {"ok":true,"value":…} or {"ok":false,"error":…}. The page script
// unwraps it, so the page's promise resolves with the value or rejects with the error unchanged.
std::string encode_envelope(const invoke::InvokeAnswer& answer);

// Who answers a call: the shell's own dialog service, a refusal of any other shell plug-in, or
// the core's invoke handler.
enum class Route { DialogOpen, DialogSave, RefusedPlugin, Core };
Route route_for(std::string_view name);

// The error text for a shell plug-in call the window does not grant, e.g. "window.set_title not allowed".
std::string plugin_refusal(std::string_view name);

// True when `uri` belongs to the application's own origin (tavrel://localhost/…).
bool is_app_origin(std::string_view uri);

}  // namespace tavrel::shell
