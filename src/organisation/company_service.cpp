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

namespace tavrel::services {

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

Result<Company> get_company(const db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    auto row = connection->connection.prepare(
        "SELECT id,name,legal_name,ice,if_number,rc,cnss_number,address,city,phone,email,logo_path FROM companies "
        "LIMIT 1");
    if (!row.step()) return fail(std::string(kRequestFailed));
    Company company;
    company.id = db::read_text(row, 0);
    company.name = db::read_text(row, 1);
    company.legal_name = db::read_optional_text(row, 2);
    company.ice = db::read_optional_text(row, 3);
    company.if_number = db::read_optional_text(row, 4);
    company.rc = db::read_optional_text(row, 5);
    company.cnss_number = db::read_optional_text(row, 6);
    company.address = db::read_optional_text(row, 7);
    company.city = db::read_text(row, 8);
    company.phone = db::read_optional_text(row, 9);
    company.email = db::read_optional_text(row, 10);
    company.logo_path = db::read_optional_text(row, 11);
    return company;
  } catch (const db::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Status update_company(const db::Database& database, const CompanyUpdate& input, const AdminAuditWriter& audit) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  db::Connection& c = connection->connection;
  std::optional<db::Transaction> transaction;
  if (!begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  try {
    // No WHERE clause: the table holds the one company row.
    c.prepare(
         "UPDATE companies SET name=?1,legal_name=?2,ice=?3,if_number=?4,rc=?5,cnss_number=?6,address=?7,city=?8,"
         "phone=?9,email=?10,updated_at=CURRENT_TIMESTAMP")
        .bind_all(app::trim_white_space(input.name), input.legal_name, input.ice,
                  input.if_number, input.rc, input.cnss_number, input.address,
                  app::trim_white_space(input.city), input.phone, input.email)
        .run();
  } catch (const db::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  if (auto written = audit(c, "company.updated"); !written) return written;
  if (!commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return {};
}

Result<std::string> save_company_logo(const db::Database& database, std::string_view source_path,
                                      const AdminAuditWriter& audit) {
  const std::string data_dir = database.data_dir.string();
  const std::string assets = native_files::join_path(data_dir, "assets");
  if (!platform::create_private_folder(assets)) return fail(std::string(kUnableToCreateAssetsDirectory));

  auto extension = native_files::validate_source_file(source_path, native_files::UploadKind::Images);
  if (!extension) return fail(std::move(extension).error());
  const std::string target =
      native_files::join_path(assets, std::string(kCompanyLogoPrefix) + platform::new_uuid_v4() + "." + *extension);

  // The file is copied before any connection is open: no database lock is held during the copy.
  auto copy = native_files::copy_upload_file(data_dir, source_path, target);
  if (!copy) return fail(std::move(copy).error());
  // Invalid UTF-8 in the path (from the data directory) is stored as U+FFFD.
  const std::string stored = native_files::decode_utf8_lossy(target);

  // From here on any failure drops `copy` unkept, which removes the new file.
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  db::Connection& c = connection->connection;
  std::optional<db::Transaction> transaction;
  if (!begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  try {
    c.prepare("UPDATE companies SET logo_path=?1, updated_at=CURRENT_TIMESTAMP").bind_all(stored).run();
  } catch (const db::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  if (auto written = audit(c, "company.logo_updated"); !written) return fail(std::move(written).error());
  if (!commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  copy->keep();
  return stored;
}

}  // namespace tavrel::services
