#pragma once

// Replacing an employee's photo: the picked picture is copied under "assets/employees/" of the data
// directory and the employee points at the copy. Earlier photo files stay on disk.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::employees {

inline constexpr const char* kPhotoSourceMissing = "Le fichier source n'existe pas.";

// "employees.edit", then the id as a file reference, the employee, the picked file (png, jpg, jpeg,
// at most 20 MiB); answers the new stored path "assets/employees/<id>-<uuid>.<ext>". One audit row
// "employee.photo_updated", no history row. Any failure leaves the row unchanged and no new file.
Result<std::string> save_employee_photo(const database::Database& database, std::string_view user_id,
                                        std::string_view employee_id, std::string_view source_path);

}  // namespace tavrel::employees
