/*
 * Provides the non-template half of command dispatch: the once-only Responder, the decoders of
 * each argument kind and managed state, and the name-keyed table. Each argument decoder looks up
 * its key through the call's ArgumentSource and decodes the value. Any failure becomes the
 * invalid-arguments text that decode_parameters returns as the wire error.
 */
#include "invoke/command_table.hpp"

#include <algorithm>

namespace tavrel::invoke {

// The state is shared, so every copy of a Responder (held by tasks and posted closures) uses one
// callback and one mutex.
Responder::Responder(InvokeResponder respond) : state_(std::make_shared<State>()) {
  state_->respond = std::move(respond);
}

void Responder::answer(InvokeAnswer answer) const {
  // A default-constructed Responder has no state and drops every answer.
  if (!state_) return;
  InvokeResponder respond;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The callback is taken out under the lock and run outside it. A second answer, even from
    // inside the callback, finds it empty and is dropped.
    respond = std::move(state_->respond);
    state_->respond = nullptr;
  }
  if (respond) respond(std::move(answer));
}

bool Responder::answered() const {
  // With no state there is nothing to answer, so this counts as answered.
  if (!state_) return true;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return !state_->respond;
}

namespace param {

namespace {

template <typename T, typename Decode>
Result<T> required(const Frame& frame, std::string_view key, Decode decode) {
  const auto source = frame.call.source();
  auto found = find_required_value(source, key);
  // A missing key and an undecodable value both become invalid_args, naming the key and the
  // command.
  if (!found) return fail(invalid_args(key, source.command, found.error()));
  auto decoded = decode(*found.value());
  if (!decoded) return fail(invalid_args(key, source.command, decoded.error()));
  return std::move(decoded).value();
}

template <typename T, typename Decode>
Result<std::optional<T>> optional(const Frame& frame, std::string_view key, Decode decode) {
  const auto source = frame.call.source();
  auto found = find_optional_value(source, key);
  if (!found) return fail(invalid_args(key, source.command, found.error()));
  // A null pointer means the key is absent, which gives an empty optional.
  if (found.value() == nullptr) return std::optional<T>{};
  auto decoded = decode(*found.value());
  if (!decoded) return fail(invalid_args(key, source.command, decoded.error()));
  return std::optional<T>(std::move(decoded).value());
}

Result<std::string> as_text(const ArgsJson& value) { return decode_text_value(value); }

}  // namespace

Result<Text::value_type> Text::decode(const Frame& frame) const { return required<std::string>(frame, key, as_text); }

Result<OptionalText::value_type> OptionalText::decode(const Frame& frame) const {
  return optional<std::string>(frame, key, as_text);
}

Result<BorrowedText::value_type> BorrowedText::decode(const Frame& frame) const {
  return required<std::string_view>(frame, key, [](const ArgsJson& value) -> Result<std::string_view> {
    // The view points into the call's argument JSON and stays valid only while the Call lives;
    // hand_off keeps it alive for the work item.
    if (value.is_string()) return std::string_view(value.get_ref<const std::string&>());
    return fail(invalid_type(value, "a borrowed string"));
  });
}

Result<Boolean::value_type> Boolean::decode(const Frame& frame) const {
  return required<bool>(frame, key, decode_bool_value);
}

Result<OptionalBoolean::value_type> OptionalBoolean::decode(const Frame& frame) const {
  return optional<bool>(frame, key, decode_bool_value);
}

Result<Integer64::value_type> Integer64::decode(const Frame& frame) const {
  return required<std::int64_t>(frame, key, decode_integer_value<std::int64_t>);
}

Result<OptionalInteger64::value_type> OptionalInteger64::decode(const Frame& frame) const {
  return optional<std::int64_t>(frame, key, decode_integer_value<std::int64_t>);
}

Result<Integer32::value_type> Integer32::decode(const Frame& frame) const {
  return required<std::int32_t>(frame, key, decode_integer_value<std::int32_t>);
}

std::string state_not_managed(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

Result<DatabaseState::value_type> DatabaseState::decode(const Frame& frame) const {
  // An absent state fails the call with the state_not_managed text.
  if (!frame.app.database) return fail(state_not_managed("database", frame.call.command));
  return std::ref(*frame.app.database);
}

Result<DatabaseCopy::value_type> DatabaseCopy::decode(const Frame& frame) const {
  if (!frame.app.database) return fail(state_not_managed("database", frame.call.command));
  // A copy of the database value, so the work item owns it.
  return *frame.app.database;
}

Result<InstallationState::value_type> InstallationState::decode(const Frame& frame) const {
  if (!frame.app.installation) return fail(state_not_managed("runtime", frame.call.command));
  return std::ref(*frame.app.installation);
}

}  // namespace param

void CommandTable::add(std::string name, CommandKind kind, Serve serve) {
  auto [entry, inserted] = entries_.emplace(std::move(name), Entry{kind, std::move(serve)});
  // A duplicate name throws at registration and leaves the first entry in place.
  if (!inserted) throw std::logic_error("command registered twice: " + entry->first);
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  // The lookup builds a std::string because the map offers only std::string keys.
  auto entry = entries_.find(std::string(name));
  return entry == entries_.end() ? nullptr : &entry->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> list;
  list.reserve(entries_.size());
  for (const auto& entry : entries_) list.push_back(entry.first);
  // Sorted, because the map's iteration order is unspecified.
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace tavrel::invoke
