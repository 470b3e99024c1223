#pragma once

// The two contract records as the commands receive them. Both have seven fields; the update
// names the contract where the creation names the employee, so an update never moves a contract
// to another employee (an `employeeId` entry in it is passed over, like any unknown key).

#include <optional>
#include <string>
#include <string_view>

#include "employees/contract_writes.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::employees {

// The six fields both records share, after their first one.
template <typename Record>
void describe_contract_terms(invoke::RecordFields<Record>& fields) {
  fields("contractType", &Record::contractType)
      ("startDate", &Record::startDate)
      ("endDate", &Record::endDate)
      ("baseSalary", &Record::baseSalary)
      ("status", &Record::status)
      ("notes", &Record::notes);
}

struct CreateContractInput {
  std::string employeeId;
  std::string contractType;
  std::string startDate;
  std::optional<std::string> endDate;
  std::optional<double> baseSalary;
  std::optional<std::string> status;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "CreateContractInput";
  static void describe(invoke::RecordFields<CreateContractInput>& fields) {
    fields("employeeId", &CreateContractInput::employeeId);
    describe_contract_terms(fields);
  }
  ContractTerms terms() const { return ContractTerms{contractType, startDate, endDate, baseSalary, status, notes}; }
};

struct UpdateContractInput {
  std::string id;
  std::string contractType;
  std::string startDate;
  std::optional<std::string> endDate;
  std::optional<double> baseSalary;
  std::optional<std::string> status;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "UpdateContractInput";
  static void describe(invoke::RecordFields<UpdateContractInput>& fields) {
    fields("id", &UpdateContractInput::id);
    describe_contract_terms(fields);
  }
  ContractTerms terms() const { return ContractTerms{contractType, startDate, endDate, baseSalary, status, notes}; }
};

}  // namespace tavrel::employees
