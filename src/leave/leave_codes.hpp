#pragma once

// The codes and permissions shared by the leave commands.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::leave {

inline constexpr const char* kLeaveTransactionFailed = "LEAVE_TRANSACTION_FAILED";
inline constexpr const char* kEmployeeNotFound = "EMPLOYEE_NOT_FOUND";
inline constexpr const char* kLeaveNotFound = "LEAVE_NOT_FOUND";
inline constexpr const char* kLeaveTypeNotFound = "LEAVE_TYPE_NOT_FOUND";
inline constexpr const char* kLeaveReadPermission = "leave.read";

// A leave command refused with one of its codes.
inline Failure<std::string> code(std::string_view text) { return fail(std::string(text)); }

}  // namespace tavrel::leave
