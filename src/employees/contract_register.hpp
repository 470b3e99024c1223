#pragma once

// The contract register as it leaves the backend: the `Contract` record (13 keys), the salary
// grant that shows its amount, one contract and the paged, filtered list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/paginated.hpp"
#include "database/sqlite.hpp"

namespace tavrel::employees {

inline constexpr const char* kContractNotFound = "Contrat non trouvé.";

// The contract query: the 13 values of `Contract` in key order, contracts c joined to employees e;
// append a WHERE clause.
extern const char* const kContractSelect;

// Whether the user's role holds an explicit grant row of "salary.view" (the user active). The role
// name and the role's own active flag play no part. Any failure of the check counts as no.
bool has_salary_access(database::Connection& connection, std::string_view user_id);

// One `Contract` from a row of the contract query; baseSalary is null unless `salary_visible`.
// base_salary is read first and strictly, shown or not: a value of the wrong storage class throws
// database::SqliteError, like any other column.
Json map_contract_row(const database::Statement& row, bool salary_visible);

struct ContractQuery {
  std::optional<std::string> search{};         // trimmed; reference, names or matricule (LIKE, no escape)
  std::optional<std::string> employee_id{};    // exact; empty means no filter
  std::optional<std::string> contract_type{};  // exact; empty means no filter
  std::optional<std::string> status{};         // exact, case-sensitive; empty means no filter
  std::optional<std::int64_t> page{};
  std::optional<std::int64_t> page_size{};
};

// "contracts.view" on a connection of its own, then the work on a second one. Newest first
// (created_at, then newest insertion). Failures: connect's text, the permission text,
// "Impossible de terminer cette opération.".
Result<database::Paginated<Json>> list_contracts(const database::Database& database, std::string_view user_id,
                                                 const ContractQuery& query);

// One `Contract` whatever its status, or "Contrat non trouvé.".
Result<Json> get_contract(const database::Database& database, std::string_view user_id, std::string_view id);

// The same record read on the caller's connection, inside whatever transaction it has open, for a
// user whose "contracts.view" the caller has checked. Throws database::SqliteError.
Result<Json> read_contract(database::Connection& connection, std::string_view user_id, std::string_view id);

}  // namespace tavrel::employees
