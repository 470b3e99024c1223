#pragma once

// Pieces shared by the department and position catalogues.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.hpp"

namespace tavrel::services {

// The audit row of a catalogue change, written by the catalogue's own statement: only id, user_id,
// action, entity, entity_id and metadata are filled. Throws db::SqliteError.
void insert_catalogue_audit(db::Connection& connection, std::string_view user_id, std::string_view action,
                            std::string_view entity, std::string_view entity_id, std::string_view metadata);

// Column reads that accept TEXT only (and NULL for the optional form); any other storage class
// throws db::SqliteError like a failed statement.
std::string read_text(const db::Statement& statement, int column);
std::optional<std::string> read_optional_text(const db::Statement& statement, int column);
std::int64_t read_integer(const db::Statement& statement, int column);

}  // namespace tavrel::services
