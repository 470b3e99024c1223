#pragma once

// `Entity`, the import entity argument of select_import_file and export_import_csv: exactly
// "employees" or "departments" (a string, or a map with that single key and a null value), with
// the fields a file can fill for each, in their fixed order.

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "invoke/decoding.hpp"

namespace tavrel::import {

enum class ImportEntity { Employees, Departments };

}  // namespace tavrel::import

namespace tavrel::invoke {

template <>
struct EnumSpec<import::ImportEntity> {
  static constexpr std::array<std::pair<std::string_view, import::ImportEntity>, 2> kValues{{
      {"employees", import::ImportEntity::Employees},
      {"departments", import::ImportEntity::Departments},
  }};
};

}  // namespace tavrel::invoke

namespace tavrel::import {

constexpr std::string_view entity_name(ImportEntity entity) {
  return entity == ImportEntity::Employees ? "employees" : "departments";
}

}  // namespace tavrel::import

namespace tavrel::import {

// Each field key is also the column of the entity's table that receives it.
inline constexpr std::array<std::string_view, 12> kEmployeeFields{
    "matricule", "first_name", "last_name", "first_name_ar", "last_name_ar",  "cin",
    "phone",     "email",      "birth_date", "hire_date",    "department_id", "status"};
inline constexpr std::array<std::string_view, 3> kEmployeeRequiredFields{"matricule", "first_name", "last_name"};
inline constexpr std::array<std::string_view, 2> kDepartmentFields{"name", "description"};
inline constexpr std::array<std::string_view, 1> kDepartmentRequiredFields{"name"};

// The field keys of the entity in their fixed order.
constexpr std::span<const std::string_view> import_fields(ImportEntity entity) {
  if (entity == ImportEntity::Employees) return kEmployeeFields;
  return kDepartmentFields;
}

// The required field keys, in the same order.
constexpr std::span<const std::string_view> required_import_fields(ImportEntity entity) {
  if (entity == ImportEntity::Employees) return kEmployeeRequiredFields;
  return kDepartmentRequiredFields;
}

// The permission an import of the entity needs.
constexpr std::string_view import_permission(ImportEntity entity) {
  return entity == ImportEntity::Employees ? "employees.import" : "departments.import";
}

}  // namespace tavrel::import
