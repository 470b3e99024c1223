#pragma once

// Protection of small secrets for the current user of this machine: the remembered sign-in
// credential and the recovery clock evidence. The bytes are sealed with XChaCha20-Poly1305 under a
// 32-byte random key kept in the user's configuration folder of the application, outside the data
// directory, so that neither a copied database nor a backup can be opened elsewhere.
//
// There is no clear-text fallback: when the key cannot be read or made, or a blob does not open,
// the call fails and says so on standard error (without any secret).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::platform {

// Why protection failed: an errno value (EBADMSG when a blob does not authenticate,
// EINVAL when it is malformed).
struct ProtectionError {
  int code = 0;
};

// Name of the key file inside the configuration folder.
inline constexpr const char* kProtectionKeyFileName = "data-protection.key";
inline constexpr std::size_t kProtectionKeyBytes = 32;

// Seals `plain` (any bytes, empty allowed) with the key of the configuration folder
// ($XDG_CONFIG_HOME/com.tavrel.orvanta), creating the folder and the key on first use.
Result<std::string, ProtectionError> protect(std::string_view plain);
// Opens a blob made by protect(); fails unless it was sealed with this user's key.
Result<std::string, ProtectionError> unprotect(std::string_view blob);

// The same with an explicit key folder (tools and tests).
Result<std::string, ProtectionError> protect_with_key_folder(const std::filesystem::path& folder,
                                                             std::string_view plain);
Result<std::string, ProtectionError> unprotect_with_key_folder(const std::filesystem::path& folder,
                                                               std::string_view blob);

}  // namespace tavrel::platform
