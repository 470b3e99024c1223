/*
 * Implements the two floors and the ratio report. session_gate and permission_check each open
 * their own connection, call into the access layer and throw std::runtime_error on refusal.
 * report_ratio sorts the samples and reads its percentiles by index. It keeps each pair's command
 * and floor medians in a static map that lasts for the whole process.
 */
#include "command_floor.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "access/command_guard.hpp"
#include "access/rbac.hpp"

namespace tavrel::bench {

void session_gate(const database::Database& database, const std::string& session_id, std::string_view command,
                  const Json& args) {
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  if (!access::authorize_command(connection.value().connection, session_id, command, args)) {
    throw std::runtime_error("the session gate refused the call");
  }
}

void permission_check(const database::Database& database, std::string_view user_id, std::string_view code) {
  if (!access::check_command_permission(database, user_id, code)) {
    throw std::runtime_error("the permission check refused the call");
  }
}

void report_ratio(benchmark::State& state, std::vector<double>& micros, const std::string& pair, Side side) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  // The index is q times the last index, truncated: with 11 samples p50 reads index 5 and p95
  // reads index 9 (9.5 cut down).
  const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p95_us"] = at(0.95);
  static std::map<std::string, std::pair<std::optional<double>, std::optional<double>>> medians;
  auto& [command, floor] = medians[pair];
  (side == Side::Command ? command : floor) = at(0.50);
  if (command && floor && *floor > 0) state.counters["ratio"] = *command / *floor;
}

}  // namespace tavrel::bench
