/*
 * Adapts an invoke::Session, held by reference so it must outlive this object, to CurrentSession.
 * A failed read reports poisoned with no id. clear sets the current session to none and reports
 * whether that succeeded.
 */
#pragma once

// The application's `Session` state seen through the account services' CurrentSession.

#include <optional>
#include <utility>

#include "invoke/states.hpp"
#include "access/current_session.hpp"

namespace tavrel::access {

class SessionAccess final : public CurrentSession {
 public:
  explicit SessionAccess(invoke::Session& session) : session_(session) {}

  SessionRead read() override {
    auto current = invoke::read_current_session(session_);
    if (!current) return {true, std::nullopt};
    return {false, std::move(current).value()};
  }

  bool clear() override { return invoke::set_current_session(session_, std::nullopt).ok(); }

 private:
  invoke::Session& session_;
};

}  // namespace tavrel::access
