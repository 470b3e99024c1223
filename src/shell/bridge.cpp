/*
 * Decodes the JSON messages the page script posts and encodes the answers sent back. A call
 * message carries a command name plus either JSON argument text or base64 bytes. route_for decides
 * whether the shell's dialog code, a refusal, or the core handles the name. Helpers also read
 * alert/confirm messages and language reports, and check whether an address belongs to the app's
 * origin.
 */
#include "shell/bridge.hpp"

#include <sodium.h>

#include "core/bounded_json.hpp"
#include "core/json.hpp"
#include "shell/shell_config.hpp"

namespace tavrel::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kDialogOpen = "plugin:dialog|open";
constexpr std::string_view kDialogSave = "plugin:dialog|save";
// The outer message nests nothing: the arguments travel as a string inside it.
constexpr std::size_t kMessageDepth = 4;

Result<std::string> decode_base64(const std::string& text) {
  // Every 4 base64 characters decode to at most 3 bytes, plus 3 bytes of slack. An 8-character
  // input gets 9 bytes of room and at most 6 are used.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // With no ignore set, any whitespace or stray character makes the decode fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail(std::string(kInvalidBridgeMessage));
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

Result<BridgeCall> decode_bridge_message(std::string_view text) {
  const auto parsed = parse_bounded<Json>(text, kMessageDepth);
  if (!parsed || !parsed->is_object()) return fail(std::string(kInvalidBridgeMessage));
  const Json& message = *parsed;

  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail(std::string(kInvalidBridgeMessage));

  BridgeCall call;
  call.name = cmd->get<std::string>();
  const auto args = message.find("args");
  const auto raw = message.find("raw");
  // Exactly one of "args" and "raw" must be a string. Both present, or neither, is invalid. The
  // argument text is passed on unparsed.
  if (args != message.end() && args->is_string() && raw == message.end()) {
    call.body.kind = invoke::InvokeBody::Kind::Json;
    call.body.data = args->get<std::string>();
    return call;
  }
  if (raw != message.end() && raw->is_string() && args == message.end()) {
    auto bytes = decode_base64(raw->get<std::string>());
    if (!bytes) return fail(bytes.error());
    call.body.kind = invoke::InvokeBody::Kind::Raw;
    call.body.data = std::move(*bytes);
    return call;
  }
  return fail(std::string(kInvalidBridgeMessage));
}

std::optional<PageDialog> decode_page_dialog(std::string_view text) {
  const auto message = parse_bounded<Json>(text, kMessageDepth);
  if (!message || !message->is_object()) return std::nullopt;
  const auto kind = message->find("kind");
  const auto body = message->find("message");
  // Both fields must be strings; any other keys are ignored.
  if (kind == message->end() || !kind->is_string() || body == message->end() || !body->is_string()) {
    return std::nullopt;
  }
  return PageDialog{kind->get<std::string>(), body->get<std::string>()};
}

std::optional<std::string> decode_page_language(std::string_view text) {
  // Only the exact texts are accepted: "fr-FR" or "FR" give nothing.
  if (text == "fr") return std::string("fr-MA");
  if (text == "ar") return std::string("ar-MA");
  return std::nullopt;
}

std::string encode_envelope(const invoke::InvokeAnswer& answer) {
  // The prefix leaves the object open; append_value_text adds the value after it and the brace
  // closes it.
  std::string envelope = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  envelope.reserve(envelope.size() + answer.text.size() + 1);
  answer.append_value_text(envelope);
  envelope += '}';
  return envelope;
}

Route route_for(std::string_view name) {
  if (name == kDialogOpen) return Route::DialogOpen;
  if (name == kDialogSave) return Route::DialogSave;
  // The two dialog names are matched first so the general plug-in prefix does not refuse them.
  // "plugin:window|set_title" is refused, and "save_profile" goes to the core.
  if (name.substr(0, kPluginPrefix.size()) == kPluginPrefix) return Route::RefusedPlugin;
  return Route::Core;
}

std::string plugin_refusal(std::string_view name) {
  // The min guard keeps substr in range for names shorter than the prefix.
  std::string_view rest = name.substr(std::min(name.size(), kPluginPrefix.size()));
  const auto bar = rest.find('|');
  // Without a bar the full name, prefix included, is echoed: "plugin:foo" gives "plugin:foo not
  // allowed".
  if (bar == std::string_view::npos) return std::string(name) + " not allowed";
  return std::string(rest.substr(0, bar)) + "." + std::string(rest.substr(bar + 1)) + " not allowed";
}

bool is_app_origin(std::string_view uri) {
  const std::string root = std::string(kAppOrigin) + "/";
  // The trailing slash is required, so a host that merely starts with the same text does not
  // match.
  return uri.substr(0, root.size()) == root;
}

}  // namespace tavrel::shell
