#pragma once

// Creating, rewriting and archiving contracts. Each command writes its row, its audit row and its
// employee history row in one transaction; create and update answer with the stored `Contract`,
// read before the commit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"

namespace tavrel::employees {

inline constexpr const char* kInvalidContractPeriod = "Période de contrat invalide.";
inline constexpr const char* kInvalidContractStatus = "Statut de contrat invalide.";
inline constexpr const char* kContractTypeRequired = "Le type de contrat est obligatoire.";
inline constexpr const char* kStartDateRequired = "La date de début est obligatoire.";
inline constexpr const char* kContractEmployeeMissing = "L'employé spécifié n'existe pas.";
inline constexpr int kContractNumberDigits = 5;

// The terms of a contract as sent (no trimming, no defaults): the content rules belong to the
// create and update services.
struct ContractTerms {
  std::string contractType;
  std::string startDate;
  std::optional<std::string> endDate;
  std::optional<double> baseSalary;
  std::optional<std::string> status;
  std::optional<std::string> notes;
};

// The next number of the year's references ("CTR-2026-…"): one past the highest number that reads
// from the tenth character on (as SQLite casts text to an integer) and fits below the largest 64-bit
// integer; 1 when there is none. A longer number, which reads as that largest one, is passed over.
// When the number found is taken all the same (the largest number itself is stored), the lowest
// number that no reference of the year uses. Throws database::SqliteError.
std::int64_t next_contract_number(database::Connection& connection, std::string_view year);

// "CTR-", the year, "-", the number padded with zeros to five digits (more digits written in full).
std::string format_contract_reference(std::string_view year, std::int64_t number);

Result<Json> create_contract(const database::Database& database, std::string_view user_id, std::string_view employee_id,
                             const ContractTerms& terms);

// The reference and the employee never change. Without the salary grant the stored amount is
// kept (an amount sent is refused); with it, an absent amount clears the stored one.
Result<Json> update_contract(const database::Database& database, std::string_view user_id, std::string_view id,
                             const ContractTerms& terms);

// Sets "archived" whatever the current status (an archived contract too).
Status archive_contract(const database::Database& database, std::string_view user_id, std::string_view id);

}  // namespace tavrel::employees
