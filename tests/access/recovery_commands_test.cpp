// Account recovery through the headless driver, as the signed-out recovery screens call it: the
// owner key with its throttle, support requests and their files, signed authorisations (signed
// with a key pair made for this run and handed to the driver through TAVREL_VENDOR_PUBLIC_KEY) and
// the trusted clock. Waiting times and expiries are moved in the database, never waited for.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data_protection.hpp"
#include "access/password.hpp"
#include "access/recovery_artifacts.hpp"
#include "access/recovery_clock.hpp"
#include "access/recovery_key.hpp"
#include "support/ipc_driver.hpp"
#include "support/recovery_signing.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using test_support::IpcDriver;
using test_support::TempDir;

// The administrator is the owner recorded in recovery_owner. The RH user is seeded so that a
// non-administrator name can be refused as a recovery target.
constexpr const char* kAdminName = "owner.admin";
constexpr const char* kOriginalPassword = "original-password";
constexpr const char* kNewPassword = "brand-new-password";
constexpr const char* kOtherName = "rh.user";

// Hashes with the explicit cost given here. The seeded passwords and the owner key's verifier are
// all made this way, so the driver's checks must accept these hashes.
std::string cheap_hash(std::string_view secret) {
  return access::hash_secret_with_cost(secret, access::Argon2Cost{8, 1}).value();
}

// Reads the whole file as raw bytes. If the file cannot be opened, nothing is copied and the
// result is an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Binary mode keeps bytes such as a byte-order mark exactly as given. An existing file is
// truncated.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Each test gets a fresh temporary root, a database seeded before the driver starts, a vendor key
// pair made for the run, and a driver started with that pair's public key. The test reads and
// edits the driver's database through its own connection, both to check effects and to move times.
class RecoveryCommands : public ::testing::Test {
 protected:
  // Seeding comes first because the driver opens the data directory when it starts. The machine id
  // is read back so that request files can be compared with it.
  void SetUp() override {
    seed();
    start({{"TAVREL_VENDOR_PUBLIC_KEY", vendor.public_base64()}});
    machine_id = ok(call("get_installation_id", Json::object()))["machineId"].get<std::string>();
  }

  // The administrator (the key's owner) and an RH user, in the data directory the driver will open.
  void seed() {
    auto database = test_support::open_database_or_throw(data_dir());
    auto connection = database::connect(database);
    ASSERT_TRUE(connection.ok());
    database::Connection& sql = connection.value().connection;
    // First-run setup adds this code; an Administrator holds every code of the table.
    sql.exec("INSERT INTO permissions(id,code,description) VALUES('setup-users-manage','users.manage','Manage users')");
    const auto admin_role = test_support::seed_role(sql, "Administrator");
    const auto rh_role = test_support::seed_role(sql, "RH");
    admin_id = test_support::seed_user(sql, admin_role, kAdminName);
    other_id = test_support::seed_user(sql, rh_role, kOtherName);
    // There is no WHERE clause, so both users get the same original password hash.
    sql.prepare("UPDATE users SET password_hash=?1").bind(1, cheap_hash(kOriginalPassword)).run();
    // Fixed bytes (byte i is i*7+3, so 3, 10, 17, and so on) make the owner key the same in every
    // run. Only its hash is stored, as the verifier.
    std::array<std::uint8_t, access::kRecoveryKeyRandomBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    owner_key = access::format_recovery_key(bytes);
    // singleton=1 keeps the table to one owner row, which names the administrator and holds the
    // hash of owner_key.
    sql.prepare("INSERT INTO recovery_owner(singleton,user_id,verifier) VALUES(1,?1,?2)")
        .bind_all(admin_id, cheap_hash(owner_key))
        .run();
  }

  // (Re)starts the driver with this environment added.
  void start(std::map<std::string, std::string> environment) {
    // A running driver is finished first and must exit with 0. This lets a test restart it with a
    // different environment, as the vendor-key test does.
    if (driver) {
      EXPECT_EQ(driver->finish(), 0);
    }
    driver = std::make_unique<IpcDriver>(root.path(), std::move(environment));
  }

  // A test that has already finished and reset the driver skips this check.
  void TearDown() override {
    if (driver) {
      EXPECT_EQ(driver->finish(), 0) << driver->stderr_text();
    }
  }

  // Both folders sit under the temporary root. key_folder is what protect_with_key_folder and
  // unprotect_with_key_folder take, so the test can read and write the clock evidence as the
  // driver keeps it.
  std::filesystem::path data_dir() const { return root / "data" / "com.tavrel.orvanta"; }
  std::filesystem::path key_folder() const { return root / "config" / "com.tavrel.orvanta"; }

  Json call(const std::string& command, const Json& args) { return driver->call(command, args); }
  // Every answer is an object holding either ok or err. If ok is missing, the failure is recorded
  // and a null Json is returned, so the test goes on to its next checks.
  static Json ok(const Json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"] : Json();
  }
  // A non-string err, such as {"code":"FORBIDDEN"}, comes back as the whole answer's dump, so the
  // following comparison fails and shows it. The last test reads that object directly instead.
  static std::string err(const Json& answer) {
    EXPECT_TRUE(answer.contains("err")) << answer.dump();
    return answer.contains("err") && answer["err"].is_string() ? answer["err"].get<std::string>() : answer.dump();
  }

  // The test's own connection to the driver's database (commands commit before they answer).
  database::Connection& sql() {
    if (!connection_.is_open()) {
      connection_ = database::Connection::open((data_dir() / "tavrel-orvanta.db").string(), SQLITE_OPEN_READWRITE);
      connection_.exec("PRAGMA busy_timeout=5000");
    }
    return connection_;
  }
  // rows gives each row as its columns joined by '|', with NULL shown as NULL, which is the form
  // the expectations below compare against.
  std::int64_t scalar(const std::string& query) { return test_support::scalar_int(sql(), query); }
  std::vector<std::string> rows(const std::string& query) { return test_support::rows(sql(), query); }

  // Signs in through the login command; the answer's "ok" (or the error).
  Json login(const std::string& username, const std::string& password) {
    return call("login", {{"username", username}, {"password", password}, {"rememberMe", false}});
  }

  // Actions of the authentication module, in the order they were written.
  std::vector<std::string> recovery_events() {
    return rows("SELECT action FROM audit_logs WHERE module='authentication' ORDER BY rowid");
  }

  // A pending request for the administrator; returns the command's result.
  Json create_request(const std::string& username = kAdminName) {
    return ok(call("create_recovery_request", {{"username", username}}));
  }
  // The request as the driver wrote it in the answer's file text.
  access::RecoveryRequest request_of(const Json& created) {
    return access::parse_recovery_request(created["file"].get<std::string>()).value();
  }
  // The authorisation is issued at the request's created_at plus issued_offset and lasts validity
  // seconds. With the defaults it is issued at creation and is valid for 600 s. It is signed with
  // this run's key, which the driver trusts because SetUp passed it the public half.
  std::string authorize(const access::RecoveryRequest& request, std::int64_t issued_offset = 0,
                        std::int64_t validity = 600) {
    return test_support::sign_authorization(
        vendor, test_support::sample_authorization(request, request.created_at + issued_offset, validity));
  }

  // Declared first, so it is destroyed last, after the connection and the driver stop using files
  // under it.
  TempDir root;
  test_support::VendorTestKey vendor = test_support::make_vendor_test_key();
  std::unique_ptr<IpcDriver> driver;
  std::string admin_id;
  std::string other_id;
  std::string owner_key;
  std::string machine_id;
  // Kept open across calls once sql() has opened it.
  database::Connection connection_;
};

TEST_F(RecoveryCommands, OwnerKeyAttemptsAreThrottled) {
  // This key has the right prefix but matches nothing, so it is examined and counted as one
  // failure.
  const Json wrong = {{"key", "TVL-REC-0000"}, {"newPassword", kNewPassword}};
  // The bracket allows for the call's duration. The wait is 60 s from the failure, so with
  // before=1000 and after=1001, retry_after must be 1060 or 1061.
  const std::int64_t before = access::current_unix_time();
  EXPECT_EQ(err(call("prepare_admin_recovery", wrong)), "RECOVERY_INVALID");
  const std::int64_t after = access::current_unix_time();
  EXPECT_EQ(scalar("SELECT failures FROM recovery_owner"), 1);
  const std::int64_t retry_after = scalar("SELECT retry_after FROM recovery_owner");
  EXPECT_GE(retry_after, before + 60);
  EXPECT_LE(retry_after, after + 60);
  // Signed out, the event has no user_id. It names the owner as the entity and records that the
  // key was examined rather than throttled.
  EXPECT_EQ(rows("SELECT action,user_id,entity_type,entity_id,description,metadata_json FROM audit_logs"),
            std::vector<std::string>{"ADMIN_RECOVERY_KEY_FAILED|NULL|user|" + admin_id +
                                     "|ADMIN_RECOVERY_KEY_FAILED|{\"category\":\"rejected\",\"throttled\":false}"});

  // The right key at once is refused without being looked at, and changes no counter.
  EXPECT_EQ(err(call("prepare_admin_recovery", {{"key", owner_key}, {"newPassword", kNewPassword}})),
            "RECOVERY_INVALID");
  EXPECT_EQ(scalar("SELECT failures FROM recovery_owner"), 1);
  EXPECT_EQ(scalar("SELECT retry_after FROM recovery_owner"), retry_after);
  EXPECT_EQ(rows("SELECT metadata_json FROM audit_logs ORDER BY rowid").back(),
            "{\"category\":\"rejected\",\"throttled\":true}");
  // The right key was not staged, so no replacement verifier exists.
  EXPECT_EQ(scalar("SELECT count(*) FROM recovery_owner WHERE pending_verifier IS NOT NULL"), 0);

  // Examined rejections never push the count past 10.
  for (int attempt = 0; attempt < 11; ++attempt) {
    sql().exec("UPDATE recovery_owner SET retry_after=0");
    EXPECT_EQ(err(call("recover_admin_key", {{"key", owner_key + "X"}, {"newPassword", kNewPassword},
                                             {"replacementKey", "x"}})),
              "RECOVERY_INVALID");
  }
  EXPECT_EQ(scalar("SELECT failures FROM recovery_owner"), 10);

  // Surrounding white space is trimmed from the owner key; a 9-byte password is refused after it.
  sql().exec("UPDATE recovery_owner SET retry_after=0");
  // The trimmed key is accepted, since the refusal comes from the password rule and not
  // RECOVERY_INVALID. This refusal neither counts as a failure nor sets a wait, and nothing is
  // staged.
  EXPECT_EQ(err(call("prepare_admin_recovery", {{"key", " \t" + owner_key + "\n"}, {"newPassword", "123456789"}})),
            "PASSWORD_POLICY");
  EXPECT_EQ(scalar("SELECT failures FROM recovery_owner"), 10);
  EXPECT_EQ(scalar("SELECT retry_after FROM recovery_owner"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM recovery_owner WHERE pending_verifier IS NULL"), 1);
}

TEST_F(RecoveryCommands, OwnerKeyRecoveryEndToEnd) {
  // A session of the owner that the recovery must end, and a pending support request it invalidates.
  test_support::seed_session(sql(), admin_id);
  const Json created = create_request();

  // Preparing stages a replacement key and returns it. The password given here is not the one that
  // gets set, as the sign-ins below show.
  const std::string replacement = ok(call("prepare_admin_recovery", {{"key", owner_key}, {"newPassword", "x-prepare-only"}})).get<std::string>();
  ASSERT_EQ(replacement.size(), access::kRecoveryKeyLength);
  EXPECT_EQ(replacement.rfind("TVL-REC-", 0), 0u);

  std::string off_by_one = replacement;
  // Changes only the last character: '0' becomes '1' and anything else becomes '0', so the key
  // always differs. For example, a key ending F1F9 would end F1F0.
  off_by_one.back() = off_by_one.back() == '0' ? '1' : '0';
  const Json attempt = {{"key", owner_key}, {"newPassword", kNewPassword}, {"replacementKey", off_by_one}};
  EXPECT_EQ(err(call("recover_admin_key", attempt)), "RECOVERY_INVALID");
  // A wrong replacement key counts as a failure of the owner key and sets a wait, which the next
  // steps must clear.
  EXPECT_EQ(scalar("SELECT failures FROM recovery_owner"), 1);
  // The replacement key is taken exactly as given: a trailing line break makes it wrong.
  sql().exec("UPDATE recovery_owner SET retry_after=0");
  Json with_break = attempt;
  with_break["replacementKey"] = replacement + "\n";
  EXPECT_EQ(err(call("recover_admin_key", with_break)), "RECOVERY_INVALID");

  sql().exec("UPDATE recovery_owner SET retry_after=0");
  Json exact = attempt;
  exact["replacementKey"] = replacement;
  // Success answers with a null ok.
  EXPECT_TRUE(ok(call("recover_admin_key", exact)).is_null());

  // Recovery clears the failure count, the wait and the staged verifier.
  EXPECT_EQ(rows("SELECT failures,retry_after,pending_verifier IS NULL FROM recovery_owner"),
            std::vector<std::string>{"0|0|1"});
  // Every session of the owner is removed, and no password change is required afterwards.
  EXPECT_EQ(scalar("SELECT count(*) FROM sessions WHERE user_id='" + admin_id + "'"), 0);
  EXPECT_EQ(scalar("SELECT required FROM password_changes WHERE user_id='" + admin_id + "'"), 0);
  EXPECT_EQ(rows("SELECT state FROM vendor_recovery_requests"), std::vector<std::string>{"INVALIDATED"});
  const Json signed_in = ok(login(kAdminName, kNewPassword));
  EXPECT_EQ(signed_in["user"]["mustChangePassword"], false);
  // Only the password sent with recover_admin_key is set.
  EXPECT_TRUE(login(kAdminName, "x-prepare-only").contains("err"));
  EXPECT_TRUE(login(kAdminName, kOriginalPassword).contains("err"));

  // The last two authentication events are the key's use and its rotation, in that order.
  const std::vector<std::string> events = recovery_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (std::vector<std::string>{"ADMIN_RECOVERY_KEY_USED", "ADMIN_RECOVERY_KEY_ROTATED"}));

  // The old key is refused; the replacement is the owner key now.
  EXPECT_EQ(err(call("prepare_admin_recovery", {{"key", owner_key}, {"newPassword", kNewPassword}})),
            "RECOVERY_INVALID");
  // The refusal set a new wait, and clearing it lets the replacement be tried.
  sql().exec("UPDATE recovery_owner SET retry_after=0");
  // The replacement now works, and this call stages a new pending verifier.
  EXPECT_TRUE(ok(call("prepare_admin_recovery", {{"key", replacement}, {"newPassword", kNewPassword}})).is_string());

  // Signed in (above), the administrator issues a fresh key; the staged one stops counting.
  const std::string provisioned = ok(call("provision_recovery_key", Json::object())).get<std::string>();
  EXPECT_EQ(provisioned.size(), access::kRecoveryKeyLength);
  EXPECT_EQ(rows("SELECT user_id,failures,retry_after,pending_verifier IS NULL FROM recovery_owner"),
            std::vector<std::string>{admin_id + "|0|0|1"});
  // The verifier now belongs to the provisioned key, so the replacement is refused.
  EXPECT_EQ(err(call("prepare_admin_recovery", {{"key", replacement}, {"newPassword", kNewPassword}})),
            "RECOVERY_INVALID");
}

TEST_F(RecoveryCommands, RecoveryRequestsAndTheirFiles) {
  const std::int64_t before = access::current_unix_time();
  // Surrounding spaces in the name are trimmed.
  const Json first = create_request("  " + std::string(kAdminName) + " ");
  ASSERT_TRUE(first.is_object());
  // The answer's first, second and last keys must be requestId, file and code, in that order.
  EXPECT_EQ(std::vector<std::string>({"requestId", "file", "code"}),
            std::vector<std::string>({first.begin().key(), std::next(first.begin()).key(), std::prev(first.end()).key()}));
  const std::string file = first["file"].get<std::string>();
  const access::RecoveryRequest request = request_of(first);
  EXPECT_EQ(first["requestId"].get<std::string>(), request.request_id);
  // 36 characters is the length of a hyphenated UUID.
  EXPECT_EQ(request.request_id.size(), 36u);
  // The file text is already in canonical form: writing the parsed request again gives the same
  // bytes.
  EXPECT_EQ(file, access::write_canonical_request(request));
  // The code is the file text in base64 behind a fixed prefix.
  EXPECT_EQ(first["code"].get<std::string>(), "TVL-RCV-" + access::base64_encode(file));
  EXPECT_EQ(request.machine_id, machine_id);
  EXPECT_EQ(request.target_admin_id, admin_id);
  EXPECT_GE(request.created_at, before);
  // A request lasts 86400 s, which is one day.
  EXPECT_EQ(request.expires_at, request.created_at + 86400);
  // The nonce is 64 uppercase hex digits.
  EXPECT_EQ(request.nonce.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(request.nonce.size(), 64u);
  // The stored JSON is byte for byte the file text.
  EXPECT_EQ(rows("SELECT request_json,state FROM vendor_recovery_requests"), std::vector<std::string>{file + "|PENDING"});

  // A second request invalidates the first; names of no active administrator are refused.
  const Json second = create_request();
  // When ordered by state, INVALIDATED sorts before PENDING.
  EXPECT_EQ(rows("SELECT id||':'||state FROM vendor_recovery_requests ORDER BY state"),
            (std::vector<std::string>{first["requestId"].get<std::string>() + ":INVALIDATED",
                                      second["requestId"].get<std::string>() + ":PENDING"}));
  // The RH user is not an administrator. The uppercase spelling, a blank name and a 513-character
  // name are refused as well, all with the same code.
  for (const std::string& name : {std::string(kOtherName), std::string("OWNER.ADMIN"), std::string("   "),
                                  std::string(513, 'a')}) {
    EXPECT_EQ(err(call("create_recovery_request", {{"username", name}})), "RECOVERY_INVALID") << name;
  }
  // Only the two successful creations are audited.
  EXPECT_EQ(scalar("SELECT count(*) FROM audit_logs WHERE action='ADMIN_VENDOR_RECOVERY_REQUEST_CREATED'"), 2);

  // Saving: only outside the data directory, with the extension in any case, never over a file.
  const std::string second_file = second["file"].get<std::string>();
  std::filesystem::create_directories(root / "out");
  // A path inside the data directory is refused even with the right extension.
  const Json inside = {{"request", second_file}, {"path", (data_dir() / "r.tavrel-recovery-request").string()}};
  EXPECT_EQ(err(call("save_recovery_request", inside)), "INVALID_PATH");
  // The extension is matched without regard to case.
  const std::filesystem::path target = root / "out" / "request.Tavrel-Recovery-REQUEST";
  const Json save = {{"request", second_file}, {"path", target.string()}};
  EXPECT_TRUE(ok(call("save_recovery_request", save)).is_null());
  EXPECT_EQ(read_file(target), second_file);
  // A second save refuses to overwrite and leaves the file as it was.
  EXPECT_EQ(err(call("save_recovery_request", save)), "FILE_EXISTS");
  EXPECT_EQ(read_file(target), second_file);

  const std::string other_target = (root / "out" / "other.tavrel-recovery-request").string();
  // Only the file text of the current pending request is saved. The code form, the invalidated
  // first request and the same JSON re-indented are each refused.
  EXPECT_EQ(err(call("save_recovery_request", {{"request", second["code"]}, {"path", other_target}})),
            "RECOVERY_INVALID");
  EXPECT_EQ(err(call("save_recovery_request", {{"request", first["file"]}, {"path", other_target}})),
            "RECOVERY_INVALID");
  EXPECT_EQ(err(call("save_recovery_request", {{"request", Json::parse(second_file).dump(1)}, {"path", other_target}})),
            "RECOVERY_INVALID");
  // A path without the request extension is refused.
  EXPECT_EQ(err(call("save_recovery_request", {{"request", second_file}, {"path", (root / "out" / "x.json").string()}})),
            "INVALID_PATH");
  // None of the refused saves wrote the file.
  EXPECT_FALSE(std::filesystem::exists(other_target));
}

TEST_F(RecoveryCommands, SignedAuthorisationsRecoverTheAccountOnce) {
  const access::RecoveryRequest request = request_of(create_request());
  struct Refusal {
    std::string name;
    std::string artifact;
    std::string expected;
  };
  // A valid authorisation, used by the rest of the test.
  const std::string sound = authorize(request);
  // The same signature with its trailing '=' padding removed.
  std::string unpadded = Json::parse(sound)["signature"].get<std::string>();
  unpadded.erase(unpadded.find('='));
  // Prefixing a space makes the payload non-canonical while the signature over it stays correct,
  // so only the canonical-form check can refuse it.
  const auto canonical =
      access::write_canonical_authorization(test_support::sample_authorization(request, request.created_at));
  // Every case except the last carries a signature from the trusted key. Issuing before the
  // request's creation and a validity above 1800 s are refused with the same code as bad
  // signatures.
  const std::vector<Refusal> refusals = {
      {"issued before creation", authorize(request, -1), "RECOVERY_INVALID"},
      {"valid longer than 1800 s", authorize(request, 0, 1801), "RECOVERY_INVALID"},
      {"payload not canonical", test_support::sign_payload(vendor, " " + canonical), "RECOVERY_INVALID"},
      {"unpadded signature",
       Json({{"payload", Json::parse(sound)["payload"]}, {"signature", unpadded}}).dump(), "RECOVERY_INVALID"},
      {"signed by another key", test_support::sign_authorization(test_support::make_vendor_test_key(),
                                                                 test_support::sample_authorization(request, request.created_at)),
       "RECOVERY_INVALID"},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", refusal.artifact}})), refusal.expected) << refusal.name;
  }
  // Each refusal is audited without naming an account.
  EXPECT_EQ(scalar("SELECT count(*) FROM audit_logs WHERE action='ADMIN_VENDOR_RECOVERY_IMPORT_FAILED' AND "
                   "entity_id IS NULL"),
            static_cast<std::int64_t>(refusals.size()));

  // Inspection names the account and changes nothing; a file may start with a byte-order mark.
  EXPECT_EQ(ok(call("inspect_support_recovery", {{"artifact", sound}})), kAdminName);
  const std::filesystem::path artifact_file = root / "support.TAVREL-RECOVERY";
  // The byte-order mark is dropped, and the answer gives back the artifact without it.
  write_file(artifact_file, "\xEF\xBB\xBF" + sound);
  EXPECT_EQ(ok(call("inspect_support_recovery_file", {{"path", artifact_file.string()}})),
            Json({{"artifact", sound}, {"username", kAdminName}}));
  EXPECT_EQ(err(call("inspect_support_recovery_file", {{"path", (root / "missing.tavrel-recovery").string()}})),
            "FILE_NOT_FOUND");
  // The two successful inspections, by text and by file, each wrote one authorised event naming
  // the owner.
  EXPECT_EQ(scalar("SELECT count(*) FROM audit_logs WHERE action='ADMIN_VENDOR_RECOVERY_AUTHORIZED' AND entity_id='" +
                   admin_id + "'"),
            2);

  // Using before staging is a storage fault; a short password is refused at staging.
  const Json use = {{"artifact", sound}, {"newPassword", kNewPassword}, {"replacementKey", owner_key}};
  // Without a staging from prepare_support_recovery, use_support_recovery fails with AUTH_STORAGE.
  EXPECT_EQ(err(call("use_support_recovery", use)), "AUTH_STORAGE");
  EXPECT_EQ(err(call("prepare_support_recovery", {{"artifact", sound}, {"newPassword", "123456789"}})),
            "PASSWORD_POLICY");
  // The refused staging left the request pending with nothing staged.
  EXPECT_EQ(rows("SELECT state,pending_verifier IS NULL FROM vendor_recovery_requests"),
            std::vector<std::string>{"PENDING|1"});

  // Staging returns the new owner key that use_support_recovery must be given.
  const std::string new_key =
      ok(call("prepare_support_recovery", {{"artifact", sound}, {"newPassword", kNewPassword}})).get<std::string>();
  ASSERT_EQ(new_key.size(), access::kRecoveryKeyLength);
  Json wrong_password = use;
  wrong_password["replacementKey"] = new_key;
  wrong_password["newPassword"] = "another-password";
  // The password must be the one given at staging, even when the key is right.
  EXPECT_EQ(err(call("use_support_recovery", wrong_password)), "RECOVERY_INVALID");
  Json complete = use;
  complete["replacementKey"] = new_key;
  EXPECT_TRUE(ok(call("use_support_recovery", complete)).is_null());

  // The request is consumed and its id is recorded.
  EXPECT_EQ(rows("SELECT state,pending_verifier IS NULL FROM vendor_recovery_requests"),
            std::vector<std::string>{"CONSUMED|1"});
  EXPECT_EQ(rows("SELECT request_id FROM vendor_recovery_consumed"), std::vector<std::string>{request.request_id});
  // The owner counters are reset, the owner stays the administrator, and the stored verifier now
  // matches the new key.
  EXPECT_EQ(rows("SELECT user_id,failures,retry_after FROM recovery_owner"), std::vector<std::string>{admin_id + "|0|0"});
  EXPECT_TRUE(access::verify_password(new_key, test_support::rows(sql(), "SELECT verifier FROM recovery_owner")[0]));
  EXPECT_EQ(ok(login(kAdminName, kNewPassword))["user"]["mustChangePassword"], false);
  EXPECT_EQ(scalar("SELECT required FROM password_changes WHERE user_id='" + admin_id + "'"), 0);
  const auto events = recovery_events();
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (std::vector<std::string>{"ADMIN_VENDOR_RECOVERY_COMPLETED", "ADMIN_VENDOR_RECOVERY_KEY_ROTATED"}));

  // Neither the authorisation nor its request serves again.
  EXPECT_EQ(err(call("use_support_recovery", complete)), "RECOVERY_REPLAY");
  EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", authorize(request, 0, 300)}})), "RECOVERY_REPLAY");
  EXPECT_EQ(scalar("SELECT count(*) FROM audit_logs WHERE action='ADMIN_VENDOR_RECOVERY_REPLAY_BLOCKED'"), 2);
}

TEST_F(RecoveryCommands, ExpiredOnlyWhenEverythingElseHolds) {
  const Json created = create_request();
  // Move the stored request two hours into the past (same ids, same nonce).
  access::RecoveryRequest request = request_of(created);
  // The authorisation below lasts 1800 s from the moved created_at, so it ended about 5400 s ago.
  // The request itself still has 79200 s, or 22 hours, to run.
  request.created_at -= 7200;
  request.expires_at -= 7200;
  sql()
      .prepare("UPDATE vendor_recovery_requests SET request_json=?1")
      .bind(1, access::write_canonical_request(request))
      .run();

  const std::string expired = authorize(request, 0, 1800);
  // Expiry is also checked when staging.
  EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", expired}})), "RECOVERY_EXPIRED");
  EXPECT_EQ(err(call("prepare_support_recovery", {{"artifact", expired}, {"newPassword", kNewPassword}})),
            "RECOVERY_EXPIRED");
  const std::string badly_signed = test_support::sign_authorization(
      test_support::make_vendor_test_key(), test_support::sample_authorization(request, request.created_at, 1800));
  // A bad signature is reported as invalid, not expired, even though the window has passed too.
  EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", badly_signed}})), "RECOVERY_INVALID");
  access::RecoveryRequest elsewhere = request;
  elsewhere.machine_id = "11111111-2222-4333-8444-555555555555";
  // An authorisation for another machine id is reported as invalid as well.
  EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", authorize(elsewhere, 0, 1800)}})), "RECOVERY_INVALID");
  // Still inside its window: accepted.
  EXPECT_EQ(ok(call("inspect_support_recovery", {{"artifact", authorize(request, 7000, 1800)}})), kAdminName);
}

TEST_F(RecoveryCommands, DamagedClockEvidenceRefusesSupportCommands) {
  const Json created = create_request();
  const std::string file = created["file"].get<std::string>();
  const access::RecoveryRequest request = request_of(created);
  const std::string artifact = authorize(request);
  const std::filesystem::path artifact_file = root / "a.tavrel-recovery";
  write_file(artifact_file, artifact);

  // Checks that every support command answers RECOVERY_CLOCK, writes no audit row, and leaves the
  // request pending with nothing staged.
  auto all_refused = [&](const std::string& label) {
    const std::int64_t events = scalar("SELECT count(*) FROM audit_logs");
    const std::vector<std::pair<std::string, Json>> commands = {
        {"create_recovery_request", {{"username", kAdminName}}},
        {"inspect_support_recovery", {{"artifact", artifact}}},
        {"inspect_support_recovery_file", {{"path", artifact_file.string()}}},
        {"prepare_support_recovery", {{"artifact", artifact}, {"newPassword", kNewPassword}}},
        {"use_support_recovery", {{"artifact", artifact}, {"newPassword", kNewPassword}, {"replacementKey", owner_key}}},
    };
    for (const auto& [command, args] : commands) {
      EXPECT_EQ(err(call(command, args)), "RECOVERY_CLOCK") << label << ": " << command;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM audit_logs"), events) << label;
    EXPECT_EQ(rows("SELECT state,pending_verifier IS NULL FROM vendor_recovery_requests"),
              std::vector<std::string>{"PENDING|1"})
        << label;
  };

  // A recorded time in the future: the clock never runs backwards, and the row keeps that time.
  const std::string future_text =
      "tavrel-clock-v1|" + machine_id + "|" + std::to_string(access::current_unix_time() + 3600);
  // Protected with the key folder, so it opens and the refusal comes from the future time itself.
  const std::string future = platform::protect_with_key_folder(key_folder(), future_text).value();
  sql().prepare("UPDATE vendor_recovery_clock SET evidence=?1").bind_blob(1, future.data(), future.size()).run();
  all_refused("future");
  // The stored evidence still holds the future time after all the refusals.
  auto stored = sql().prepare("SELECT evidence FROM vendor_recovery_clock");
  ASSERT_TRUE(stored.step());
  EXPECT_EQ(platform::unprotect_with_key_folder(key_folder(), stored.get_blob(0)).value(), future_text);
  stored.reset();

  // Damaged bytes.
  sql().exec("UPDATE vendor_recovery_clock SET evidence=x'54564450010203'");
  all_refused("damaged");

  // Saving a request file neither reads nor needs the clock.
  const std::filesystem::path target = root / "saved.tavrel-recovery-request";
  EXPECT_TRUE(ok(call("save_recovery_request", {{"request", file}, {"path", target.string()}})).is_null());
  EXPECT_EQ(read_file(target), file);
  // Finishing here lets the test read the driver's error output, which reports the unprotect
  // failure. Resetting the driver keeps TearDown from finishing it a second time.
  EXPECT_EQ(driver->finish(), 0);
  EXPECT_NE(driver->stderr_text().find("UNPROTECT_FAILED(code="), std::string::npos);
  driver.reset();
}

TEST_F(RecoveryCommands, VendorKeyIsReplacedOnlyAtStartUp) {
  const std::string artifact = authorize(request_of(create_request()));
  EXPECT_EQ(ok(call("inspect_support_recovery", {{"artifact", artifact}})), kAdminName);
  // The clock evidence as hex, used to show it did not change.
  auto evidence = [&] { return rows("SELECT hex(evidence) FROM vendor_recovery_clock"); };

  // With the built-in key, the test's authorisation is refused.
  start({});
  EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", artifact}})), "RECOVERY_INVALID");

  // A replacement that is not 44 characters of base64 for 32 bytes refuses before the clock moves.
  for (const std::string& bad : {std::string("short"), vendor.public_base64().substr(0, 43) + "\n",
                                 vendor.public_base64() + "="}) {
    start({{"TAVREL_VENDOR_PUBLIC_KEY", bad}});
    const auto before = evidence();
    // Both request creation and inspection are refused.
    EXPECT_EQ(err(call("create_recovery_request", {{"username", kAdminName}})), "RECOVERY_INVALID") << bad;
    EXPECT_EQ(err(call("inspect_support_recovery", {{"artifact", artifact}})), "RECOVERY_INVALID") << bad;
    EXPECT_EQ(evidence(), before) << bad;
  }

  // Once restarted with the right key, the driver accepts the artifact again.
  start({{"TAVREL_VENDOR_PUBLIC_KEY", vendor.public_base64()}});
  EXPECT_EQ(ok(call("inspect_support_recovery", {{"artifact", artifact}})), kAdminName);
}

TEST_F(RecoveryCommands, ArgumentsAreTextsWithTheTextRefusal) {
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  // Each message names the argument, the command and the JSON type found: integer, boolean, null,
  // map, sequence or floating point.
  const std::vector<Case> cases = {
      {"prepare_admin_recovery", {{"key", 42}, {"newPassword", kNewPassword}},
       "invalid args `key` for command `prepare_admin_recovery`: invalid type: integer `42`, expected a string"},
      {"recover_admin_key", {{"key", owner_key}, {"newPassword", kNewPassword}, {"replacementKey", true}},
       "invalid args `replacementKey` for command `recover_admin_key`: invalid type: boolean `true`, expected a string"},
      {"create_recovery_request", {{"username", nullptr}},
       "invalid args `username` for command `create_recovery_request`: invalid type: null, expected a string"},
      {"save_recovery_request", {{"request", Json::object()}, {"path", "/tmp/x"}},
       "invalid args `request` for command `save_recovery_request`: invalid type: map, expected a string"},
      {"inspect_support_recovery_file", {{"path", Json::array()}},
       "invalid args `path` for command `inspect_support_recovery_file`: invalid type: sequence, expected a string"},
      {"use_support_recovery", {{"artifact", 1.5}, {"newPassword", kNewPassword}, {"replacementKey", "k"}},
       "invalid args `artifact` for command `use_support_recovery`: invalid type: floating point `1.5`, expected a string"},
  };
  for (const auto& c : cases) {
    // err returns these messages unchanged because they are strings.
    EXPECT_EQ(err(call(c.command, c.args)), c.expected) << c.command;
  }
}

TEST_F(RecoveryCommands, ASignInThatCannotReadThePendingChangeLeavesNoSession) {
  const std::int64_t sessions_before = scalar("SELECT COUNT(*) FROM sessions");
  // With the table gone, a sign-in with the right password fails with AUTH_STORAGE.
  sql().exec("DROP TABLE password_changes");
  EXPECT_EQ(err(login(kAdminName, kOriginalPassword)), "AUTH_STORAGE");
  // The failed call left no current session behind: a gated command is refused.
  EXPECT_EQ(call("list_users", Json::object())["err"], (Json{{"code", "FORBIDDEN"}}));
  // Nor a session row that a later restore could take up.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), sessions_before);
}

}  // namespace
}  // namespace tavrel
