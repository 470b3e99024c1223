#include "organisation/display_image.hpp"

#include "core/errors.hpp"
#include "files/image_data_url.hpp"
#include "access/rbac.hpp"
#include "organisation/catalogue_support.hpp"

namespace tavrel::services {

Result<std::optional<std::string>> get_display_image(const db::Database& database, std::string_view user_id,
                                                     const std::optional<std::string>& employee_id) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  db::Connection& c = connection->connection;
  std::optional<std::string> stored;
  if (!employee_id) {
    try {
      auto row = c.prepare("SELECT logo_path FROM companies LIMIT 1");
      if (!row.step()) return fail(std::string(kRequestFailed));
      stored = read_optional_text(row, 0);
    } catch (const std::exception&) {
      return fail(std::string(kRequestFailed));
    }
  } else {
    if (auto allowed = security::require_permission(c, user_id, "employees.view"); !allowed) {
      return fail(std::move(allowed).error());
    }
    try {
      auto row = c.prepare("SELECT photo_path FROM employees WHERE id=?1");
      row.bind_all(*employee_id);
      if (!row.step()) return fail(std::string(kRequestFailed));
      stored = read_optional_text(row, 0);
    } catch (const std::exception&) {
      return fail(std::string(kRequestFailed));
    }
  }
  if (!stored) return std::optional<std::string>();
  auto url = native_files::image_data_url(database.data_dir.string(), *stored);
  if (!url) return fail(std::move(url).error());
  return std::optional<std::string>(std::move(url).value());
}

}  // namespace tavrel::services
