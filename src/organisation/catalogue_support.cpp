/*
 * Shared steps of the department and position catalogues, parameterised by CatalogueKind: its
 * table, label column and entity names are spliced into SQL text while ids and labels are bound.
 * archive_catalogue_row and restore_catalogue_row each check permission and open their own
 * connection through connect_with_permission, change the row's status inside a deferred
 * transaction and write the audit row through insert_catalogue_audit in that same transaction. The
 * helpers let SQL errors propagate as exceptions, which the two commands answer as kRequestFailed.
 */
#include "organisation/catalogue_support.hpp"

#include <sqlite3.h>

#include "core/errors.hpp"
#include "database/column_reads.hpp"
#include "platform/random.hpp"
#include "access/rbac.hpp"

namespace tavrel::organisation {

Result<database::DbConnection> connect_with_permission(const database::Database& database, std::string_view user_id,
                                                       std::string_view code) {
  if (auto allowed = access::check_command_permission(database, user_id, code); !allowed) {
    return fail(std::move(allowed).error());
  }
  return database::connect(database);
}

bool catalogue_row_exists(database::Connection& connection, std::string_view table, std::string_view id) {
  auto statement = connection.prepare("SELECT EXISTS(SELECT 1 FROM " + std::string(table) + " WHERE id=?1)");
  statement.bind_all(id);
  // A step that yields no row counts as not existing.
  return statement.step() && statement.get_int64(0) != 0;
}

bool active_label_taken(database::Connection& connection, const CatalogueKind& kind, const std::string& label,
                        std::optional<std::string_view> except_id) {
  // LOWER on both sides makes "Finance" and "FINANCE" collide; archived rows never count.
  const std::string query = "SELECT EXISTS(SELECT 1 FROM " + std::string(kind.table) + " WHERE LOWER(" +
                            std::string(kind.label_column) + ")=LOWER(?1) AND status='active'";
  // With except_id the query gains id!=?2, so a row does not clash with itself; each branch closes
  // the EXISTS parenthesis itself.
  if (except_id) {
    auto statement = connection.prepare(query + " AND id!=?2)");
    statement.bind_all(label, *except_id);
    return statement.step() && statement.get_int64(0) != 0;
  }
  auto statement = connection.prepare(query + ")");
  statement.bind_all(label);
  return statement.step() && statement.get_int64(0) != 0;
}

Status archive_catalogue_row(const database::Database& database, std::string_view user_id, const CatalogueKind& kind,
                             std::string_view id) {
  auto connection = connect_with_permission(database, user_id, kind.archive_permission);
  if (!connection) return fail(std::move(connection).error());
  try {
    database::Connection& c = connection->connection;
    database::Transaction transaction(c, "BEGIN DEFERRED");
    // Only an active row matches, so an already archived row is left unchanged yet still gets its
    // audit row.
    c.prepare("UPDATE " + std::string(kind.table) +
              " SET status='archived', updated_at=CURRENT_TIMESTAMP WHERE id=?1 AND status='active'")
        .bind_all(id)
        .run();
    // changes()==0 means the id is unknown or already archived; only the unknown case is refused,
    // returning before commit.
    if (c.changes() == 0 && !catalogue_row_exists(c, kind.table, id)) return fail(std::string(kRequestFailed));
    insert_catalogue_audit(c, user_id, std::string(kind.entity) + ".archived", kind.entity, id, "{}");
    transaction.commit();
    return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Status restore_catalogue_row(const database::Database& database, std::string_view user_id, const CatalogueKind& kind,
                             std::string_view id) {
  auto connection = connect_with_permission(database, user_id, kind.archive_permission);
  if (!connection) return fail(std::move(connection).error());
  try {
    database::Connection& c = connection->connection;
    auto stored = c.prepare("SELECT " + std::string(kind.label_column) + " FROM " + std::string(kind.table) +
                            " WHERE id=?1");
    stored.bind_all(id);
    // An unknown id is refused before any transaction begins.
    if (!stored.step()) return fail(std::string(kRequestFailed));
    const std::string label = database::read_text(stored, 0);
    stored.reset();
    // Passing the id excludes the row itself: an already active "Finance" does not clash with its
    // own label, while an archived "Finance" is refused if another active row holds "FINANCE". The
    // check runs before the transaction begins.
    if (active_label_taken(c, kind, label, id)) return fail(std::string(kind.label_taken_on_restore));
    database::Transaction transaction(c, "BEGIN DEFERRED");
    // Only an archived row matches, so restoring an active row changes nothing but still writes
    // its audit row.
    c.prepare("UPDATE " + std::string(kind.table) +
              " SET status='active', updated_at=CURRENT_TIMESTAMP WHERE id=?1 AND status='archived'")
        .bind_all(id)
        .run();
    insert_catalogue_audit(c, user_id, std::string(kind.entity) + ".restored", kind.entity, id, "{}");
    transaction.commit();
    return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

void insert_catalogue_audit(database::Connection& connection, std::string_view user_id, std::string_view action,
                            std::string_view entity, std::string_view entity_id, std::string_view metadata) {
  auto statement = connection.prepare(
      "INSERT INTO audit_logs(id, user_id, action, entity, entity_id, metadata) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  // Each audit row gets a fresh UUID as its id.
  statement.bind_all(platform::new_uuid_v4(), user_id, action, entity, entity_id, metadata).run();
}

}  // namespace tavrel::organisation
