#pragma once

// Small pieces several benchmarks share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ratio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tavrel::bench {

// Throws `what` when a step a benchmark relies on did not work, so that a run never times a failure.
inline void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The wall time of each iteration, reported as the counters p50 and p95 in milliseconds
// (std::milli: "p50_ms", "p95_ms") or microseconds (std::micro: "p50_us", "p95_us").
template <class Period>
class Samples {
  static_assert(std::is_same_v<Period, std::milli> || std::is_same_v<Period, std::micro>);

 public:
  void add(std::chrono::steady_clock::duration elapsed) {
    values_.push_back(std::chrono::duration<double, Period>(elapsed).count());
  }
  void report(benchmark::State& state) {
    if (values_.empty()) return;
    std::sort(values_.begin(), values_.end());
    const auto at = [&](double q) {
      return values_[static_cast<std::size_t>(q * static_cast<double>(values_.size() - 1))];
    };
    const std::string unit = std::is_same_v<Period, std::milli> ? "ms" : "us";
    state.counters["p50_" + unit] = at(0.50);
    state.counters["p95_" + unit] = at(0.95);
  }

 private:
  std::vector<double> values_;
};

}  // namespace tavrel::bench
