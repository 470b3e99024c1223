#pragma once

// `Entity`, the import entity argument of select_import_file and export_import_csv: exactly
// "employees" or "departments" (a string, or a map with that single key and a null value).

#include <array>
#include <string_view>
#include <utility>

#include "invoke/decoding.hpp"

namespace tavrel::commands {

enum class ImportEntity { Employees, Departments };

template <>
struct EnumSpec<ImportEntity> {
  static constexpr std::array<std::pair<std::string_view, ImportEntity>, 2> kValues{{
      {"employees", ImportEntity::Employees},
      {"departments", ImportEntity::Departments},
  }};
};

constexpr std::string_view entity_name(ImportEntity entity) {
  return entity == ImportEntity::Employees ? "employees" : "departments";
}

}  // namespace tavrel::commands
