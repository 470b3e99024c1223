#pragma once

// What a command called from the window pays before its own statements, for the floors of the
// per-record benchmarks, and the ratio of a command to its floor.
//  - session_gate: a connection of its own and the command guard on it (live session, password
//    change, the call's "userId"), as the invoke handler runs it;
//  - permission_check: a connection of its own and the permission codes of the user, as the
//    bodies' check_command_permission runs it.
// Each throws when it refuses, so a floor never measures a refusal.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "database/database.hpp"

namespace tavrel::bench {

void session_gate(const database::Database& database, const std::string& session_id, std::string_view command,
                  const Json& args);
void permission_check(const database::Database& database, std::string_view user_id, std::string_view code);

enum class Side { Command, Floor };

// Sets the p50_us and p95_us counters of `micros` (sorted here). Under `pair` it keeps the p50 of
// each side; once both sides of the pair have run, the second one also gets the counter "ratio":
// the command's p50 over the floor's.
void report_ratio(benchmark::State& state, std::vector<double>& micros, const std::string& pair, Side side);

}  // namespace tavrel::bench
