#pragma once

// What the account and role services need of the process-wide current session: read its id
// or empty it, each under its lock. The command layer adapts its `Session` state to this; tests
// use FixedCurrentSession.

#include <optional>
#include <string>
#include <utility>

namespace tavrel::access {

struct SessionRead {
  bool poisoned = false;           // the lock was broken by an earlier holder
  std::optional<std::string> id;   // the current session id, none when signed out
};

class CurrentSession {
 public:
  virtual ~CurrentSession() = default;
  virtual SessionRead read() = 0;
  // Empties the current session; false when the lock is broken.
  virtual bool clear() = 0;
};

// A current session held in memory, for tests and tools.
class FixedCurrentSession final : public CurrentSession {
 public:
  FixedCurrentSession() = default;
  explicit FixedCurrentSession(std::optional<std::string> id) : id_(std::move(id)) {}
  SessionRead read() override { return {poisoned_, poisoned_ ? std::nullopt : id_}; }
  bool clear() override {
    if (poisoned_) return false;
    id_.reset();
    return true;
  }
  void set(std::optional<std::string> id) { id_ = std::move(id); }
  void set_poisoned(bool poisoned) { poisoned_ = poisoned; }
  const std::optional<std::string>& id() const { return id_; }

 private:
  std::optional<std::string> id_;
  bool poisoned_ = false;
};

}  // namespace tavrel::access
