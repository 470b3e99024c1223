#pragma once

// The single company profile and its logo.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::organisation {

inline constexpr const char* kUnableToCreateAssetsDirectory = "Unable to create assets directory.";
inline constexpr const char* kCompanyLogoPrefix = "company_logo-";

struct Company {
  std::string id;
  std::string name;
  std::optional<std::string> legal_name;
  std::optional<std::string> ice;
  std::optional<std::string> if_number;
  std::optional<std::string> rc;
  std::optional<std::string> cnss_number;
  std::optional<std::string> address;
  std::string city;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> logo_path;
};
// {id, name, legalName, ice, ifNumber, rc, cnssNumber, address, city, phone, email, logoPath}
void to_json(Json& out, const Company& company);

struct CompanyUpdate {
  std::string name;  // stored trimmed
  std::optional<std::string> legal_name;
  std::optional<std::string> ice;
  std::optional<std::string> if_number;
  std::optional<std::string> rc;
  std::optional<std::string> cnss_number;
  std::optional<std::string> address;
  std::string city;  // stored trimmed
  std::optional<std::string> phone;
  std::optional<std::string> email;
};

// Writes the administration audit row of `action` on the caller's connection, inside its
// transaction, attributed to the signed-in user; its failure text is answered unchanged.
using AdminAuditWriter = std::function<Status(database::Connection& connection, std::string_view action)>;

// The first row. Failure: connect's text or "Unable to complete the requested operation." (no row,
// a NULL id, name or city, any query failure).
Result<Company> get_company(const database::Database& database);

// Replaces every field of every row (there is one) and writes "company.updated". Absent optional
// fields clear their column; name and city are trimmed, the rest kept as typed.
Status update_company(const database::Database& database, const CompanyUpdate& input, const AdminAuditWriter& audit);

// Copies the picked image to "assets/company_logo-<uuid>.<ext>" under the data directory, records its
// full path and writes "company.logo_updated"; answers the stored path. The copy is removed when the
// database part fails.
Result<std::string> save_company_logo(const database::Database& database, std::string_view source_path,
                                      const AdminAuditWriter& audit);

}  // namespace tavrel::organisation
