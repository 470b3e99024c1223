#include "reporting/report_sql_functions.hpp"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "reporting/decimal_text.hpp"

namespace tavrel::reporting {

namespace {

constexpr int kFunctionFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;

// The integer an argument holds: an integer value, or a text that follows the decimal grammar.
// NULL, reals, blobs and every other text hold none.
std::optional<Int128> integer_argument(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return static_cast<Int128>(sqlite3_value_int64(value));
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const int size = sqlite3_value_bytes(value);
      if (bytes == nullptr) return std::nullopt;
      // Bytes outside ASCII digits and signs are refused by the grammar, invalid UTF-8 included.
      return read_decimal_integer(std::string_view(bytes, static_cast<std::size_t>(size)));
    }
    default:
      return std::nullopt;
  }
}

void set_text_result(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void report_sort(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto value = integer_argument(arguments[0]);
  if (!value) {
    sqlite3_result_error(context, "report_sort: not an integer", -1);
    return;
  }
  set_text_result(context, decimal_sort_key(*value));
}

// The accumulator of one group. SQLite's aggregate memory is only 8-byte aligned, so the 128-bit
// sum is copied in and out rather than accessed in place.
struct SumState {
  unsigned char sum[sizeof(Int128)];
  bool failed;
};

Int128 load_sum(const SumState& state) {
  Int128 sum = 0;
  std::memcpy(&sum, state.sum, sizeof sum);
  return sum;
}

void store_sum(SumState& state, Int128 sum) { std::memcpy(state.sum, &sum, sizeof sum); }

void dashboard_sum_step(sqlite3_context* context, int, sqlite3_value** arguments) {
  // Zero-filled on first use: a sum of 0, not failed.
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, sizeof(SumState)));
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (state->failed) return;
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return;
  const auto value = integer_argument(arguments[0]);
  if (!value) {
    state->failed = true;
    sqlite3_result_error(context, "dashboard_sum: not an integer", -1);
    return;
  }
  const auto sum = checked_add(load_sum(*state), *value);
  if (!sum) {
    state->failed = true;
    sqlite3_result_error(context, "dashboard_sum: overflow", -1);
    return;
  }
  store_sum(*state, *sum);
}

void dashboard_sum_final(sqlite3_context* context) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, 0));
  if (state == nullptr) {
    set_text_result(context, "0");
    return;
  }
  if (state->failed) {
    sqlite3_result_error(context, "dashboard_sum: invalid input", -1);
    return;
  }
  set_text_result(context, write_decimal_integer(load_sum(*state)));
}

}  // namespace

Result<void, ServiceError> register_dashboard_sum(database::Connection& connection) {
  const int rc = sqlite3_create_function_v2(connection.handle(), kDashboardSumFunction, 1, kFunctionFlags, nullptr,
                                            nullptr, dashboard_sum_step, dashboard_sum_final, nullptr);
  if (rc != SQLITE_OK) return fail(log_database_error());
  return {};
}

Result<void, ServiceError> register_report_sort(database::Connection& connection) {
  const int rc = sqlite3_create_function_v2(connection.handle(), kReportSortFunction, 1, kFunctionFlags, nullptr,
                                            report_sort, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(log_database_error());
  return {};
}

}  // namespace tavrel::reporting
