#pragma once

// First-run setup: the company, the five built-in roles and their grants, the first
// administrator, the owner recovery key, and the two settings that mark the installation set up.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

inline constexpr const char* kSetupCompany = "SETUP_COMPANY";
inline constexpr const char* kSetupCity = "SETUP_CITY";
inline constexpr const char* kSetupContact = "SETUP_CONTACT";
inline constexpr const char* kSetupAdmin = "SETUP_ADMIN";
inline constexpr const char* kSetupUsername = "SETUP_USERNAME";
inline constexpr const char* kSetupLanguage = "SETUP_LANGUAGE";
inline constexpr const char* kPasswordPolicy = "PASSWORD_POLICY";
inline constexpr const char* kAuthStorage = "AUTH_STORAGE";

inline constexpr std::size_t kMinSetupUsernameCodePoints = 3;
inline constexpr std::size_t kMaxSetupUsernameCodePoints = 128;

struct SetupInput {
  std::string language;
  std::string company_name;
  std::string city;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::string full_name;
  std::string username;
  std::string password;
};

// What the wizard gets back: {"status":"success","recoveryKey":KEY} or
// {"status":"already_configured","recoveryKey":null}.
struct SetupResult {
  std::string status;
  std::optional<std::string> recovery_key;
};
Json to_json(const SetupResult& result);

// The input checks in order; the first failing code.
Status validate_setup_input(const SetupInput& input);

// The expensive part done before any connection is opened: the password hash and a new
// recovery key with its verifier. Errors: a validation code, "PASSWORD_POLICY", or the
// recovery key generator's text.
struct PreparedSetup {
  std::string password_hash;
  std::string recovery_key;
  std::string recovery_verifier;
  PreparedSetup() = default;
  PreparedSetup(const PreparedSetup&) = delete;
  PreparedSetup& operator=(const PreparedSetup&) = delete;
  PreparedSetup(PreparedSetup&&) = default;
  PreparedSetup& operator=(PreparedSetup&&) = default;
  ~PreparedSetup();
};
Result<PreparedSetup> prepare_setup(const SetupInput& input);

// Writes the installation in one deferred transaction, or answers already_configured without
// writing anything. Any database failure: "AUTH_STORAGE", everything rolled back.
Result<SetupResult> apply_setup(database::Connection& connection, const SetupInput& input, PreparedSetup prepared);

// true when application_settings holds "app_initialized" = "true" exactly.
// Error: "Unable to complete the requested operation.".
Result<bool> is_app_initialized(database::Connection& connection);

}  // namespace tavrel::access
