/*
 * Holds one employee form exactly as received, plus a fixed walk over its fields. A record decoder
 * can use the walk to fill each member from the key of the same name without listing the 29
 * members itself. The struct keeps no rules of its own. The create and update services trim,
 * default and check these values after reading them back field by field.
 */
#pragma once

// The 29 fields of an employee form, taken as sent (no trimming, no defaults): the content rules
// belong to the create and update services.

#include <optional>
#include <string>

namespace tavrel::employees {

// Only the two names are plain strings, so a form without them still decodes, to empty text. Every
// other field keeps absent and sent apart, and the services depend on this: an absent nationality
// or currency receives a default, while an empty one is kept as sent.
struct EmployeeFields {
  std::string firstName;
  std::string lastName;
  std::optional<std::string> firstNameAr;
  std::optional<std::string> lastNameAr;
  std::optional<std::string> cin;
  std::optional<std::string> birthDate;
  std::optional<std::string> gender;
  std::optional<std::string> maritalStatus;
  std::optional<std::string> nationality;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> emergencyContactName;
  std::optional<std::string> emergencyContactPhone;
  std::optional<std::string> departmentId;
  std::optional<std::string> positionId;
  std::optional<std::string> managerId;
  std::optional<std::string> hireDate;
  std::optional<std::string> workLocation;
  std::optional<std::string> status;
  std::optional<std::string> cnssNumber;
  std::optional<std::string> bankName;
  std::optional<std::string> rib;
  // The one numeric field. Absent and 0 differ: a present 0 still counts as a supplied pay field
  // and is refused for users without "salary.view".
  std::optional<double> baseSalary;
  std::optional<std::string> paymentMethod;
  std::optional<std::string> currency;
  std::optional<std::string> salaryNotes;
  std::optional<std::string> notes;
};

// The fields in their order, for the record decoders of both commands: `visit(key, member)`.
template <typename Visit>
void for_each_employee_field(Visit&& visit) {
  // Each call passes the key text and a pointer to the member. The visitor therefore meets
  // std::string members for the two names, std::optional<std::string> for the other texts and
  // std::optional<double> for baseSalary, and must accept all three.
  visit("firstName", &EmployeeFields::firstName);
  visit("lastName", &EmployeeFields::lastName);
  visit("firstNameAr", &EmployeeFields::firstNameAr);
  visit("lastNameAr", &EmployeeFields::lastNameAr);
  visit("cin", &EmployeeFields::cin);
  visit("birthDate", &EmployeeFields::birthDate);
  visit("gender", &EmployeeFields::gender);
  visit("maritalStatus", &EmployeeFields::maritalStatus);
  visit("nationality", &EmployeeFields::nationality);
  visit("address", &EmployeeFields::address);
  visit("city", &EmployeeFields::city);
  visit("phone", &EmployeeFields::phone);
  visit("email", &EmployeeFields::email);
  visit("emergencyContactName", &EmployeeFields::emergencyContactName);
  visit("emergencyContactPhone", &EmployeeFields::emergencyContactPhone);
  visit("departmentId", &EmployeeFields::departmentId);
  visit("positionId", &EmployeeFields::positionId);
  visit("managerId", &EmployeeFields::managerId);
  visit("hireDate", &EmployeeFields::hireDate);
  visit("workLocation", &EmployeeFields::workLocation);
  visit("status", &EmployeeFields::status);
  visit("cnssNumber", &EmployeeFields::cnssNumber);
  visit("bankName", &EmployeeFields::bankName);
  visit("rib", &EmployeeFields::rib);
  visit("baseSalary", &EmployeeFields::baseSalary);
  visit("paymentMethod", &EmployeeFields::paymentMethod);
  visit("currency", &EmployeeFields::currency);
  visit("salaryNotes", &EmployeeFields::salaryNotes);
  visit("notes", &EmployeeFields::notes);
}

}  // namespace tavrel::employees
