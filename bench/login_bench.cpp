// Sign-in latency beside its floor, measured in the same run: a successful sign-in costs two
// Argon2id runs with the stored parameters (the password check and the new token's hash), so two
// bare library runs with the same parameters should be almost all of it.
//  - BM_Login/remember:0|1: the `login` command through the invoke path (gates, decoding, body).
//  - BM_TwoBareArgon2idRuns: crypto_pwhash_str_verify + crypto_pwhash_str_alg, m=19456 KiB, t=2, p=1.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "database/database.hpp"
#include "security/auth_service.hpp"
#include "security/password.hpp"
#include "security/password_changes.hpp"
#include "services/setup_service.hpp"

namespace {

constexpr const char* kPassword = "correct horse battery";

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-login-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A set-up installation with its administrator "admin".
struct Installation {
  BenchFolder folder;
  tavrel::db::Database database;

  Installation() {
    auto opened = tavrel::db::open_database(folder.path() / "data");
    if (!opened) throw std::runtime_error(opened.error());
    database = std::move(opened).value();
    tavrel::services::SetupInput input;
    input.language = "fr";
    input.company_name = "Bench";
    input.city = "Rabat";
    input.phone = "0500000000";
    input.full_name = "Bench Admin";
    input.username = "admin";
    input.password = kPassword;
    auto prepared = tavrel::services::prepare_setup(input);
    auto connection = tavrel::db::connect(database);
    if (!prepared || !connection) throw std::runtime_error("setup failed");
    auto done = tavrel::services::apply_setup(connection->connection, input, std::move(prepared).value());
    if (!done) throw std::runtime_error(done.error());
  }
};

void BM_Login(benchmark::State& state) {
  Installation installation;
  const bool remember = state.range(0) != 0;
  for (auto _ : state) {
    if (!tavrel::security::check_sign_in_input("admin", kPassword)) throw std::runtime_error("refused");
    auto connection = tavrel::db::connect(installation.database);
    if (!connection) throw std::runtime_error(connection.error());
    auto signed_in = tavrel::security::sign_in(connection->connection, "admin", kPassword, remember);
    if (!signed_in) throw std::runtime_error(signed_in.error());
    auto must_change = tavrel::security::is_password_change_required(connection->connection, signed_in->user.id);
    benchmark::DoNotOptimize(must_change);
  }
}
BENCHMARK(BM_Login)->ArgName("remember")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TwoBareArgon2idRuns(benchmark::State& state) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  constexpr unsigned long long kPasses = 2;
  constexpr std::size_t kMemoryBytes = 19456u * 1024u;
  std::array<char, crypto_pwhash_STRBYTES> stored{};
  if (crypto_pwhash_str_alg(stored.data(), kPassword, std::char_traits<char>::length(kPassword), kPasses,
                            kMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("hash failed");
  }
  const std::string token = "0f4e2c1a-6b7d-4e8f-9a0b-1c2d3e4f5a6b";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        crypto_pwhash_str_verify(stored.data(), kPassword, std::char_traits<char>::length(kPassword)));
    std::array<char, crypto_pwhash_STRBYTES> out{};
    benchmark::DoNotOptimize(crypto_pwhash_str_alg(out.data(), token.data(), token.size(), kPasses, kMemoryBytes,
                                                   crypto_pwhash_ALG_ARGON2ID13));
  }
}
BENCHMARK(BM_TwoBareArgon2idRuns)->Unit(benchmark::kMillisecond);

}  // namespace
