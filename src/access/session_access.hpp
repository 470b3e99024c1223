#pragma once

// The application's `Session` state seen through the account services' CurrentSession.

#include <optional>
#include <utility>

#include "invoke/states.hpp"
#include "access/current_session.hpp"

namespace tavrel::commands {

class SessionAccess final : public services::CurrentSession {
 public:
  explicit SessionAccess(app::Session& session) : session_(session) {}

  services::SessionRead read() override {
    auto current = app::read_current_session(session_);
    if (!current) return {true, std::nullopt};
    return {false, std::move(current).value()};
  }

  bool clear() override { return app::set_current_session(session_, std::nullopt).ok(); }

 private:
  app::Session& session_;
};

}  // namespace tavrel::commands
