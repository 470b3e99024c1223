/*
 * Reads and writes the single company profile and stores its logo file. get_company maps the first
 * companies row into Company, which to_json serialises. update_company and save_company_logo each
 * open their own connection, change the companies row inside a deferred transaction and call the
 * caller's AdminAuditWriter on that connection before committing, so the change and its audit row
 * commit together. save_company_logo copies the image before opening any connection and keeps the
 * copy only once the commit has succeeded.
 */
#include "organisation/company_service.hpp"

#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "files/native_files.hpp"
#include "platform/path_text.hpp"
#include "files/upload.hpp"
#include "platform/private_files.hpp"
#include "platform/random.hpp"
#include "organisation/catalogue_support.hpp"
#include "database/transaction_steps.hpp"

namespace tavrel::organisation {

namespace {

}  // namespace

void to_json(Json& out, const Company& company) {
  out = Json::object();
  out["id"] = company.id;
  out["name"] = company.name;
  out["legalName"] = optional_json(company.legal_name);
  out["ice"] = optional_json(company.ice);
  out["ifNumber"] = optional_json(company.if_number);
  out["rc"] = optional_json(company.rc);
  out["cnssNumber"] = optional_json(company.cnss_number);
  out["address"] = optional_json(company.address);
  out["city"] = company.city;
  out["phone"] = optional_json(company.phone);
  out["email"] = optional_json(company.email);
  out["logoPath"] = optional_json(company.logo_path);
}

Result<Company> get_company(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    // LIMIT 1 without ORDER BY takes whichever row SQLite returns first; the table is treated as
    // holding one row.
    auto row = connection->connection.prepare(
        "SELECT id,name,legal_name,ice,if_number,rc,cnss_number,address,city,phone,email,logo_path FROM companies "
        "LIMIT 1");
    // An empty table answers kRequestFailed, the same text as a query failure.
    if (!row.step()) return fail(std::string(kRequestFailed));
    Company company;
    company.id = database::read_text(row, 0);
    company.name = database::read_text(row, 1);
    company.legal_name = database::read_optional_text(row, 2);
    company.ice = database::read_optional_text(row, 3);
    company.if_number = database::read_optional_text(row, 4);
    company.rc = database::read_optional_text(row, 5);
    company.cnss_number = database::read_optional_text(row, 6);
    company.address = database::read_optional_text(row, 7);
    company.city = database::read_text(row, 8);
    company.phone = database::read_optional_text(row, 9);
    company.email = database::read_optional_text(row, 10);
    company.logo_path = database::read_optional_text(row, 11);
    return company;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Status update_company(const database::Database& database, const CompanyUpdate& input, const AdminAuditWriter& audit) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  // A failed begin answers kOperationFailed, a failed UPDATE kRequestFailed, and an audit failure
  // passes the writer's own Status through.
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  try {
    // No WHERE clause: the table holds the one company row.
    c.prepare(
         "UPDATE companies SET name=?1,legal_name=?2,ice=?3,if_number=?4,rc=?5,cnss_number=?6,address=?7,city=?8,"
         "phone=?9,email=?10,updated_at=CURRENT_TIMESTAMP")
        .bind_all(core::trim_white_space(input.name), input.legal_name, input.ice, input.if_number, input.rc,
                  input.cnss_number, input.address, core::trim_white_space(input.city), input.phone, input.email)
        .run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  // The audit row is written after the UPDATE in the same transaction, so its failure returns
  // without committing the profile change.
  if (auto written = audit(c, "company.updated"); !written) return written;
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return {};
}

Result<std::string> save_company_logo(const database::Database& database, std::string_view source_path,
                                      const AdminAuditWriter& audit) {
  const std::string data_dir = database.data_dir.string();
  const std::string assets = platform::join_path(data_dir, "assets");
  // The assets folder is created first; if that fails, the source is never even validated.
  if (!platform::create_private_folder(assets)) return fail(std::string(kUnableToCreateAssetsDirectory));

  // The new file name takes the extension validate_source_file answers, not the source file's own
  // name.
  auto extension = files::validate_source_file(source_path, files::UploadKind::Images);
  if (!extension) return fail(std::move(extension).error());
  // A fresh UUID gives each upload its own file name under assets.
  const std::string target =
      platform::join_path(assets, std::string(kCompanyLogoPrefix) + platform::new_uuid_v4() + "." + *extension);

  // The file is copied before any connection is open: no database lock is held during the copy.
  auto copy = files::copy_upload_file(data_dir, source_path, target);
  if (!copy) return fail(std::move(copy).error());
  // Invalid UTF-8 in the path (from the data directory) is stored as U+FFFD.
  const std::string stored = files::decode_utf8_lossy(target);

  // From here on any failure drops `copy` unkept, which removes the new file.
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  try {
    // No WHERE clause: the single company row takes the new path.
    c.prepare("UPDATE companies SET logo_path=?1, updated_at=CURRENT_TIMESTAMP").bind_all(stored).run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  if (auto written = audit(c, "company.logo_updated"); !written) return fail(std::move(written).error());
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  // keep() comes only after a successful commit, so a failed commit also removes the file; the
  // path answered is the one stored.
  copy->keep();
  return stored;
}

}  // namespace tavrel::organisation
