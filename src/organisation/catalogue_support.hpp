#pragma once

// Pieces shared by the department and position catalogues.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"

namespace tavrel::organisation {

// What sets the department and position catalogues apart where their rules are the same.
struct CatalogueKind {
  std::string_view table;                   // "departments"
  std::string_view label_column;            // "name": unique among the active rows under LOWER
  std::string_view entity;                  // "department": the audit entity and its actions' prefix
  std::string_view archive_permission;      // "departments.archive"
  std::string_view label_taken_on_restore;  // the refusal of a restore whose label an active row holds
};

// The permission check on a connection of its own, then the work connection.
Result<database::DbConnection> connect_with_permission(const database::Database& database, std::string_view user_id,
                                                       std::string_view code);

// Whether a row with this id exists in `table`, whatever its status. Throws database::SqliteError.
bool catalogue_row_exists(database::Connection& connection, std::string_view table, std::string_view id);

// Whether another active row (other than `except_id`) holds `label` under LOWER. Throws database::SqliteError.
bool active_label_taken(database::Connection& connection, const CatalogueKind& kind, const std::string& label,
                        std::optional<std::string_view> except_id);

// Archives the row and writes its "<entity>.archived" audit row (a row already archived too);
// an unknown id is refused.
Status archive_catalogue_row(const database::Database& database, std::string_view user_id, const CatalogueKind& kind,
                             std::string_view id);
// Restores the row and writes its "<entity>.restored" audit row (a row already active too), unless
// another active row holds its label; an unknown id is refused.
Status restore_catalogue_row(const database::Database& database, std::string_view user_id, const CatalogueKind& kind,
                             std::string_view id);

// The audit row of a catalogue change, written by the catalogue's own statement: only id, user_id,
// action, entity, entity_id and metadata are filled. Throws database::SqliteError.
void insert_catalogue_audit(database::Connection& connection, std::string_view user_id, std::string_view action,
                            std::string_view entity, std::string_view entity_id, std::string_view metadata);

}  // namespace tavrel::organisation
