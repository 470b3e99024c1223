#pragma once

// The command table of the IPC protocol and the API through which command areas register.
//
// Each subsystem's `src/<subsystem>/<subsystem>_commands.cpp` defines
// `void register_<subsystem>_commands(CommandTable&)`, declares it in its `<subsystem>_commands.hpp`
// and adds one line to `all_commands()` (app/command_registry.cpp). A command whose body does not
// exist yet is not registered at all: the shell answers it "Command {name} not found".
//
// A command declares its parameters in the body's order, states and JSON arguments interleaved:
//
//   table.add_sync("get_absence", params(database(), text("userId"), text("absenceId")),
//                  [](database::Database& database, std::string user_id, std::string absence_id)
//                      -> Result<AbsenceRecord> { ... });
//
// Kinds: text, optional_text, borrowed_text (std::string_view into the call's arguments),
// boolean, optional_boolean, integer64, optional_integer64, integer32, record<T>, record_list<T>,
// enumeration<E> (see invoke/decoding.hpp for records and enumerations). States: database(),
// session(), installation(), import_runtime(), backup_runtime(), app_handle() (the AppContext).
//
// The body returns Result<R, E>. R is encoded as JSON: void (Status) gives null, Json is sent as is,
// core::WrittenJson (a result the body wrote as text with core::JsonWriter) goes on as written,
// std::optional<X> gives null or X, anything else through nlohmann's to_json (records keep their
// declaration order by building a tavrel::Json object). E is std::string (sent as a JSON string),
// ServiceError or BackupError (sent as {"code": CODE}).
//
// Asynchronous commands decode in a command task on the worker pool and run their work item there:
//
//   table.add_async("preview_report", ServiceError::Database,
//                   params(database_copy(), text("userId"), record<Request>("request")),
//                   [](database::Database database, std::string user_id, Request request) {
//                     return reports::preview_report(database, user_id, request);   // the work item
//                   });
//
// and, when the task must do something between decoding and the hand-off (read the session id,
// take the pending inspection), add_async_prepared with a `prepare` that returns the work item:
//
//   [](AppContext& app, database::Database database, ...) -> Result<WorkItem<R, E>, E> {
//     auto session_id = invoke::backup_session_id(app.session);
//     if (!session_id) return fail(session_id.error());
//     return WorkItem<R, E>{[=] { return body(...); }};
//   }
//
// The abnormal-end answer is what the call gets when an exception escapes the work item (or the
// runtime discards it). Synchronous bodies that throw answer with the error type's default
// (std::string: "Impossible de terminer cette opération.", ServiceError: DATABASE, BackupError:
// STORAGE).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "invoke/invoke_handler.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "invoke/shell_services.hpp"
#include "platform/worker_pool.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::invoke {

// Answers one call exactly once, from any thread. Later answers are dropped.
class Responder {
 public:
  Responder() = default;
  explicit Responder(InvokeResponder respond);
  void answer(InvokeAnswer answer) const;
  void ok(Json value) const { answer(InvokeAnswer{true, std::move(value)}); }
  void error(Json value) const { answer(InvokeAnswer{false, std::move(value)}); }
  bool answered() const;

 private:
  struct State {
    std::mutex mutex;
    InvokeResponder respond;
  };
  std::shared_ptr<State> state_;
};

// One call as the dispatcher hands it over.
struct Call {
  std::string command;
  std::optional<ArgsJson> args;  // empty when the call carried a raw byte body
  DuplicateKeys duplicate_keys;  // keys repeated in one object of the arguments' text
  Responder responder;

  ArgumentSource source() const { return ArgumentSource{command, args ? &*args : nullptr, &duplicate_keys}; }
};

// What a parameter decoder sees.
struct Frame {
  AppContext& app;
  const Call& call;
};

// ---- parameters ---------------------------------------------------------------------------------

namespace param {

struct Text {
  std::string_view key;
  using value_type = std::string;
  Result<value_type> decode(const Frame& frame) const;
};
struct OptionalText {
  std::string_view key;
  using value_type = std::optional<std::string>;
  Result<value_type> decode(const Frame& frame) const;
};
struct BorrowedText {
  std::string_view key;
  using value_type = std::string_view;
  Result<value_type> decode(const Frame& frame) const;
};
struct Boolean {
  std::string_view key;
  using value_type = bool;
  Result<value_type> decode(const Frame& frame) const;
};
struct OptionalBoolean {
  std::string_view key;
  using value_type = std::optional<bool>;
  Result<value_type> decode(const Frame& frame) const;
};
struct Integer64 {
  std::string_view key;
  using value_type = std::int64_t;
  Result<value_type> decode(const Frame& frame) const;
};
struct OptionalInteger64 {
  std::string_view key;
  using value_type = std::optional<std::int64_t>;
  Result<value_type> decode(const Frame& frame) const;
};
struct Integer32 {
  std::string_view key;
  using value_type = std::int32_t;
  Result<value_type> decode(const Frame& frame) const;
};

// A record, a list of records or an enumeration (decode_record_argument).
template <typename T>
struct Record {
  std::string_view key;
  using value_type = T;
  Result<value_type> decode(const Frame& frame) const {
    return decode_record_argument<T>(frame.call.source(), key);
  }
};

// The text of a missing state; no assembled application sends it.
std::string state_not_managed(std::string_view key, std::string_view command);

struct DatabaseState {
  using value_type = std::reference_wrapper<database::Database>;
  Result<value_type> decode(const Frame& frame) const;
};
// For asynchronous commands: a copy of the database state, moved into the work item.
struct DatabaseCopy {
  using value_type = database::Database;
  Result<value_type> decode(const Frame& frame) const;
};
struct SessionState {
  using value_type = std::reference_wrapper<Session>;
  Result<value_type> decode(const Frame& frame) const { return std::ref(frame.app.session); }
};
struct InstallationState {
  using value_type = std::reference_wrapper<InstallationIdentity>;
  Result<value_type> decode(const Frame& frame) const;
};
struct ImportRuntimeState {
  using value_type = std::reference_wrapper<ImportRuntime>;
  Result<value_type> decode(const Frame& frame) const { return std::ref(frame.app.import_runtime); }
};
struct BackupRuntimeState {
  using value_type = std::reference_wrapper<BackupRuntime>;
  Result<value_type> decode(const Frame& frame) const { return std::ref(frame.app.backup_runtime); }
};
struct AppHandle {
  using value_type = std::reference_wrapper<AppContext>;
  Result<value_type> decode(const Frame& frame) const { return std::ref(frame.app); }
};

}  // namespace param

inline param::Text text(std::string_view key) { return {key}; }
inline param::OptionalText optional_text(std::string_view key) { return {key}; }
inline param::BorrowedText borrowed_text(std::string_view key) { return {key}; }
inline param::Boolean boolean(std::string_view key) { return {key}; }
inline param::OptionalBoolean optional_boolean(std::string_view key) { return {key}; }
inline param::Integer64 integer64(std::string_view key) { return {key}; }
inline param::OptionalInteger64 optional_integer64(std::string_view key) { return {key}; }
inline param::Integer32 integer32(std::string_view key) { return {key}; }
template <typename T>
param::Record<T> record(std::string_view key) {
  return {key};
}
template <typename T>
param::Record<std::vector<T>> record_list(std::string_view key) {
  return {key};
}
template <typename E>
param::Record<E> enumeration(std::string_view key) {
  return {key};
}
inline param::DatabaseState database() { return {}; }
inline param::DatabaseCopy database_copy() { return {}; }
inline param::SessionState session() { return {}; }
inline param::InstallationState installation() { return {}; }
inline param::ImportRuntimeState import_runtime() { return {}; }
inline param::BackupRuntimeState backup_runtime() { return {}; }
inline param::AppHandle app_handle() { return {}; }

template <typename... P>
struct Params {
  std::tuple<P...> list;
};
template <typename... P>
Params<P...> params(P... list) {
  return Params<P...>{std::tuple<P...>(std::move(list)...)};
}

// Decodes every parameter in order; stops at the first failure (its text is the wire error).
template <typename... P>
Result<std::tuple<typename P::value_type...>> decode_parameters(const Frame& frame, const Params<P...>& declared) {
  std::tuple<std::optional<typename P::value_type>...> slots;
  std::string failure;
  auto decode_one = [&](const auto& parameter, auto& slot) {
    auto decoded = parameter.decode(frame);
    if (!decoded) {
      failure = std::move(decoded).error();
      return false;
    }
    slot.emplace(std::move(decoded).value());
    return true;
  };
  const bool complete = std::apply(
      [&](auto&... slot) {
        return std::apply([&](const auto&... parameter) { return (decode_one(parameter, slot) && ...); },
                          declared.list);
      },
      slots);
  if (!complete) return fail(std::move(failure));
  return std::apply([](auto&... slot) { return std::tuple<typename P::value_type...>(std::move(*slot)...); }, slots);
}

// ---- outcomes -------------------------------------------------------------------------------------

template <typename E>
struct ErrorForm;

template <>
struct ErrorForm<std::string> {
  static Json wire(const std::string& error) { return message_error(error); }
  static std::string abnormal() { return kOperationFailed; }
};
template <>
struct ErrorForm<ServiceError> {
  static Json wire(ServiceError error) { return coded_error(error); }
  static ServiceError abnormal() { return ServiceError::Database; }
};
template <>
struct ErrorForm<BackupError> {
  static Json wire(BackupError error) { return coded_error(error); }
  static BackupError abnormal() { return BackupError::Storage; }
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename R>
Json encode_success(R&& value) {
  using V = std::decay_t<R>;
  if constexpr (std::is_same_v<V, Json>) {
    return std::forward<R>(value);
  } else if constexpr (IsOptional<V>::value) {
    if (!value) return nullptr;
    return encode_success(std::move(*value));
  } else {
    return Json(std::forward<R>(value));
  }
}

// The answer of a finished body. A success value is written here, once, and only its text goes on
// (the value is dropped as soon as it is written). A value the JSON writer cannot write (text that
// is not UTF-8) is answered with the writer's message as a JSON string.
template <typename R, typename E>
InvokeAnswer answer_from(Result<R, E>&& outcome) {
  if (!outcome) return InvokeAnswer{false, ErrorForm<E>::wire(outcome.error())};
  if constexpr (std::is_void_v<R>) {
    return InvokeAnswer{true, nullptr};
  } else if constexpr (std::is_same_v<R, core::WrittenJson>) {
    // Written by the body itself, straight from its rows.
    return InvokeAnswer{true, nullptr, std::move(outcome).value().text};
  } else {
    try {
      std::string text = encode_success(std::move(outcome).value()).dump();
      return InvokeAnswer{true, nullptr, std::move(text)};
    } catch (const std::exception& error) {
      return InvokeAnswer{false, Json(std::string(error.what()))};
    }
  }
}

// A body's text that the JSON writer refused: answered with the writer's message, as answer_from
// answers a value that dump() refuses.
inline InvokeAnswer written_json_refused(const core::JsonWriteError& error) {
  return InvokeAnswer{false, Json(std::string(error.what()))};
}

template <typename Outcome>
struct OutcomeTraits;
template <typename R, typename E>
struct OutcomeTraits<Result<R, E>> {
  using value_type = R;
  using error_type = E;
};

// The work item of an asynchronous command: runs on the pool and owns everything it needs.
// `finish`, when set, maps the outcome to the answer in the command task (after the work item).
template <typename R, typename E>
struct WorkItem {
  std::function<Result<R, E>()> run;
  std::function<InvokeAnswer(Result<R, E>&&)> finish;
};

// ---- the table ------------------------------------------------------------------------------------

enum class CommandKind { Synchronous, Asynchronous };

class CommandTable {
 public:
  using Serve = std::function<void(AppContext&, Call&&)>;
  struct Entry {
    CommandKind kind;
    Serve serve;
  };

  // A synchronous command: decoded, run and answered on the calling (main) thread.
  template <typename Body, typename... P>
  void add_sync(std::string name, Params<P...> declared, Body body) {
    using Outcome = std::invoke_result_t<Body, typename P::value_type...>;
    using E = typename OutcomeTraits<Outcome>::error_type;
    add(std::move(name), CommandKind::Synchronous,
        [declared = std::move(declared), body = std::move(body)](AppContext& app, Call&& call) {
          Frame frame{app, call};
          auto values = decode_parameters(frame, declared);
          if (!values) {
            call.responder.error(message_error(values.error()));
            return;
          }
          InvokeAnswer answer;
          try {
            answer = answer_from(std::apply(body, std::move(values).value()));
          } catch (const core::JsonWriteError& error) {
            answer = written_json_refused(error);
          } catch (...) {
            answer = InvokeAnswer{false, ErrorForm<E>::wire(ErrorForm<E>::abnormal())};
          }
          call.responder.answer(std::move(answer));
        });
  }

  // An asynchronous command whose whole body is the work item.
  template <typename E, typename Body, typename... P>
  void add_async(std::string name, E abnormal_end, Params<P...> declared, Body body) {
    using Outcome = std::invoke_result_t<Body, typename P::value_type...>;
    using R = typename OutcomeTraits<Outcome>::value_type;
    static_assert(std::is_same_v<typename OutcomeTraits<Outcome>::error_type, E>);
    add_async_prepared(std::move(name), std::move(abnormal_end), std::move(declared),
                       [body = std::move(body)](auto... values) -> Result<WorkItem<R, E>, E> {
                         return WorkItem<R, E>{[body, values...]() mutable { return body(std::move(values)...); },
                                               nullptr};
                       });
  }

  // An asynchronous command with preparatory steps in its task. `prepare(values...)` returns
  // Result<WorkItem<R, E>, E>: its failure is answered at once, without a work item.
  template <typename E, typename Prepare, typename... P>
  void add_async_prepared(std::string name, E abnormal_end, Params<P...> declared, Prepare prepare) {
    add(std::move(name), CommandKind::Asynchronous,
        [declared = std::move(declared), prepare = std::move(prepare), abnormal_end](AppContext& app, Call&& call) {
          auto shared_call = std::make_shared<Call>(std::move(call));
          app.workers().submit([&app, declared, prepare, abnormal_end, shared_call] {
            run_command_task<E>(app, shared_call, declared, prepare, abnormal_end);
          });
        });
  }

  const Entry* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return entries_.size(); }

 private:
  void add(std::string name, CommandKind kind, Serve serve);

  template <typename E, typename Prepare, typename... P>
  static void run_command_task(AppContext& app, const std::shared_ptr<Call>& shared_call, const Params<P...>& declared,
                               const Prepare& prepare, const E& abnormal_end) {
    const Call& call = *shared_call;
    // Answers of asynchronous calls are delivered on the main loop.
    auto deliver = [&app, responder = call.responder](InvokeAnswer answer) {
      app.loop.post([responder, answer = std::move(answer)]() mutable { responder.answer(std::move(answer)); });
    };
    const auto abnormal = [abnormal_end] { return InvokeAnswer{false, ErrorForm<E>::wire(abnormal_end)}; };
    try {
      Frame frame{app, call};
      auto values = decode_parameters(frame, declared);
      if (!values) {
        deliver(InvokeAnswer{false, message_error(values.error())});
        return;
      }
      auto item = std::apply(prepare, std::move(values).value());
      if (!item) {
        deliver(InvokeAnswer{false, ErrorForm<E>::wire(item.error())});
        return;
      }
      using Item = std::decay_t<decltype(item.value())>;
      hand_off(app, shared_call, std::make_shared<Item>(std::move(item).value()), std::move(deliver), abnormal);
    } catch (...) {
      deliver(abnormal());
    }
  }

  // Runs the work item on the pool; its end (normal or not) resumes the task's answering step.
  template <typename R, typename E, typename Deliver, typename Abnormal>
  // The call stays alive until the work item ends (borrowed texts point into its arguments).
  static void hand_off(AppContext& app, std::shared_ptr<Call> call, std::shared_ptr<WorkItem<R, E>> item,
                       Deliver deliver, Abnormal abnormal) {
    // Answers the abnormal end if the work item is destroyed without having run to its end.
    struct Completion {
      Completion(Deliver d, Abnormal a) : deliver(std::move(d)), abnormal(std::move(a)) {}
      Completion(const Completion&) = delete;
      Completion& operator=(const Completion&) = delete;
      Deliver deliver;
      Abnormal abnormal;
      bool done = false;
      ~Completion() {
        if (!done) deliver(abnormal());
      }
    };
    auto completion = std::make_shared<Completion>(std::move(deliver), std::move(abnormal));
    app.workers().submit([call = std::move(call), item, completion] {
      (void)call;
      InvokeAnswer answer;
      try {
        auto outcome = item->run();
        answer = item->finish ? item->finish(std::move(outcome)) : answer_from(std::move(outcome));
      } catch (const core::JsonWriteError& error) {
        answer = written_json_refused(error);
      } catch (...) {
        answer = completion->abnormal();
      }
      completion->done = true;
      completion->deliver(std::move(answer));
    });
  }

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tavrel::invoke
