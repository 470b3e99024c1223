#pragma once

// Writing the employee file from its forms: creation with a generated matricule, and the full
// rewrite of one employee. Each writes its row, an audit row and a history row in one transaction,
// and answers what `get_employee` answers for the same user, read before the commit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "employees/employee_input.hpp"

namespace tavrel::employees {

inline constexpr const char* kInvalidAmount = "Montant invalide.";
inline constexpr const char* kInvalidDate = "Date invalide.";
inline constexpr const char* kInvalidStatus = "Statut invalide.";
inline constexpr const char* kNamesRequired = "Le prénom et le nom sont obligatoires.";
inline constexpr const char* kOwnManager = "Un employé ne peut pas être son propre responsable hiérarchique.";
inline constexpr const char* kSalaryAccessDenied = "Accès salarial non autorisé.";

// The largest base salary accepted: 2^53 / 100, so that every amount has exact centimes.
inline constexpr double kMaxBaseSalary = 90071992547409.0;
// Generated matricules: "EMP-" and the sequence number, zero-padded to at least this many digits.
inline constexpr int kMatriculeDigits = 5;

// The next sequence number: one more than the largest number behind "EMP-" (any letter case, any
// status). A suffix whose number has no successor in 64 bits is left out, so one such imported
// matricule cannot stop the sequence. Throws database::SqliteError.
std::int64_t next_employee_matricule(database::Connection& connection);
// "EMP-" and `number` padded to five digits.
std::string format_matricule(std::int64_t number);

// The end of a write answered with the written record: `read` reads it on the write's connection
// before the commit, when the user holds `view_permission`, so that the answer follows what the
// commit keeps. A user without that permission keeps the write and is answered "Accès non
// autorisé.". A read that fails (it throws database::SqliteError or answers an error), a failure the
// connection met on the way (database::bulk_write_must_stop) or a failed commit keeps nothing and
// answers "Impossible de terminer cette opération.".
Result<Json> commit_answering_with(database::Connection& connection, std::optional<database::Transaction>& transaction,
                                   std::string_view user_id, std::string_view view_permission,
                                   const std::function<Result<Json>()>& read);

Result<Json> create_employee(const database::Database& database, std::string_view user_id, const EmployeeFields& input);
Result<Json> update_employee(const database::Database& database, std::string_view user_id, std::string_view id,
                             const EmployeeFields& input);

}  // namespace tavrel::employees
