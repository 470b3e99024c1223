// Sign-in latency beside its floor, measured in the same run: a successful sign-in costs two
// Argon2id runs with the stored parameters (the password check and the new token's hash), so two
// bare library runs with the same parameters should be almost all of it.
//  - BM_Login/remember:0|1: the `login` command through the invoke handler exactly as the window
//    calls it (maintenance and session gates, decoding, body, answer), on a set-up installation.
//  - BM_TwoBareArgon2idRuns: crypto_pwhash_str_verify + crypto_pwhash_str_alg, m=19456 KiB, t=2, p=1.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/application.hpp"
#include "core/json.hpp"
#include "invoke/shell_services.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using tavrel::Json;
namespace app = tavrel::app;
namespace invoke = tavrel::invoke;

constexpr const char* kPassword = "correct horse battery";

// A temporary folder holding the application's XDG folders for the run.
class BenchFolder {
 public:
  BenchFolder() {
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      ::setenv(variable, (root_ / variable).c_str(), 1);
    }
  }

 private:
  tavrel::test_support::TempDir root_;
};

// A started application on a fresh installation set up with the administrator "admin".
struct Installation {
  BenchFolder folder;
  tavrel::test_support::InlineLoop loop;
  tavrel::test_support::SilentShell shell;
  app::Application context{loop, shell};

  Installation() {
    if (auto started = app::setup_app(context); !started) throw std::runtime_error(started.error());
    const Json input = {{"language", "fr"},      {"companyName", "Bench"},   {"city", "Rabat"},
                        {"phone", "0500000000"}, {"fullName", "Bench Admin"}, {"username", "admin"},
                        {"password", kPassword}};
    const auto answer = invoke("complete_initial_setup", Json{{"input", input}}.dump());
    if (!answer.ok) throw std::runtime_error(answer.value.dump());
  }

  invoke::InvokeAnswer invoke(const std::string& name, std::string args) {
    invoke::InvokeAnswer result;
    invoke::handle_invoke(context, name, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, std::move(args)},
                          [&result](invoke::InvokeAnswer answer) { result = std::move(answer); });
    return result;
  }
};

void BM_Login(benchmark::State& state) {
  Installation installation;
  const std::string args =
      Json{{"username", "admin"}, {"password", kPassword}, {"rememberMe", state.range(0) != 0}}.dump();
  for (auto _ : state) {
    const auto answer = installation.invoke("login", args);
    if (!answer.ok) throw std::runtime_error(answer.value.dump());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_Login)->ArgName("remember")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TwoBareArgon2idRuns(benchmark::State& state) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  constexpr unsigned long long kPasses = 2;
  constexpr std::size_t kMemoryBytes = 19456u * 1024u;
  const std::size_t password_length = std::char_traits<char>::length(kPassword);
  std::array<char, crypto_pwhash_STRBYTES> stored{};
  if (crypto_pwhash_str_alg(stored.data(), kPassword, password_length, kPasses, kMemoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("hash failed");
  }
  const std::string token = "0f4e2c1a-6b7d-4e8f-9a0b-1c2d3e4f5a6b";
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto_pwhash_str_verify(stored.data(), kPassword, password_length));
    std::array<char, crypto_pwhash_STRBYTES> out{};
    benchmark::DoNotOptimize(crypto_pwhash_str_alg(out.data(), token.data(), token.size(), kPasses, kMemoryBytes,
                                                   crypto_pwhash_ALG_ARGON2ID13));
  }
}
BENCHMARK(BM_TwoBareArgon2idRuns)->Unit(benchmark::kMillisecond);

}  // namespace
