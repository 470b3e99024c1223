// The employee documents and photos through handle_invoke exactly as the window calls them, each
// beside its floor measured in the same run. Every floor starts as the command does: the session
// gate on a connection of its own, then the permission (bench/command_floor.hpp).
//  - create_employee_document with a 1 MiB and a 20 MiB file; floor: the permission on its own
//    connection, then on the work connection the employee check, the bytes read in one call,
//    written to a new file, synced with its folder, and the document, audit and history rows in
//    one transaction;
//  - get_display_image of a 5 MiB and a 20 MiB photo; floor: the permission and the photo path on
//    the work connection, the file read in one call and base64-encoded into the data URL in place;
//  - list_employee_documents for one employee among 50,000 documents of 10,000 employees; floor:
//    the permission on its own connection, the work connection, the bare statement and the answer
//    written as JSON text.
// Each case reports p50 and p95 per call (microseconds), and the floor the ratio command / floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/rbac.hpp"
#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "command_floor.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "database/database.hpp"
#include "platform/file_system.hpp"
#include "files/image_data_url.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;
namespace fs = std::filesystem;

// Seeds a register of 10,000 employees with five documents each, once per run, and times three
// document commands through handle_invoke next to floors that redo their work by hand. A Caller
// wraps one Application set to the administrator's session and times each call. The floors time
// the session gate, the permission, the statements and the file work with steady_clock. Both sides
// collect per-call microseconds and pass them to report_ratio under the same case name, such as
// create/20. Input files and photos are written once and reused by both sides.
constexpr int kDocumentEmployees = 10'000;
constexpr int kDocumentsPerEmployee = 5;
constexpr std::int64_t kMiB = 1024 * 1024;

// Declared in this order so the temporary folder exists before database uses it and outlives it.
struct DocumentRegister {
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser admin;
  std::string employee;  // the one whose documents are listed and whose photo is shown
};

// Fills the register in one transaction: each employee gets five documents with the fifth
// archived, so a listing returns four; ANALYZE follows the commit so the planner sees the filled
// tables.
void seed_documents(DocumentRegister* r) {
  r->database = test_support::open_database_or_throw(r->root.path() / "data");
  auto connection = database::connect(r->database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  r->admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
  c.exec("BEGIN");
  for (int n = 1; n <= kDocumentEmployees; ++n) {
    const std::string id = "emp-" + std::to_string(n);
    // Employee ids run from emp-1 to emp-10000, with matricules from EMP-100001 upward.
    c.prepare("INSERT INTO employees(id, matricule, first_name, last_name, status) VALUES(?1, ?2, ?3, ?4, 'active')")
        .bind_all(id, "EMP-" + std::to_string(100000 + n), "Prénom" + std::to_string(n), std::string("Alaoui"))
        .run();
    // created_at days 1 to 5 give each employee's documents a known order for the listing.
    for (int d = 0; d < kDocumentsPerEmployee; ++d) {
      c.prepare("INSERT INTO employee_documents(id, employee_id, category, name, file_path, file_size, mime_type, "
                "status, created_at) VALUES(?1, ?2, 'CIN', ?3, ?4, 1024, 'application/pdf', ?5, ?6)")
          .bind_all(platform::new_uuid_v4(), id, "Document " + std::to_string(d),
                    "assets/documents/" + id + "/x" + std::to_string(d) + ".pdf",
                    std::string(d == 4 ? "archived" : "active"), "2025-01-0" + std::to_string(d + 1) + " 10:00:00")
          .run();
    }
  }
  c.exec("COMMIT");
  c.exec("ANALYZE");
  // The listed employee is emp-5000, in the middle of the register.
  r->employee = "emp-" + std::to_string(kDocumentEmployees / 2);
}

DocumentRegister& document_register() {
  static DocumentRegister seeded;
  // The static bool's initializer runs seed_documents exactly once, on the first call, after the
  // register has been default-constructed.
  static const bool ready = [] {
    seed_documents(&seeded);
    return true;
  }();
  (void)ready;
  return seeded;
}

std::string picked_file(const DocumentRegister& r, const std::string& name, std::int64_t bytes) {
  const fs::path path = r.root.path() / "picks" / name;
  fs::create_directories(path.parent_path());
  // Written only when missing, so the Invoke and Floor cases of one size share the same source
  // file.
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(bytes), 'x');
  return path.string();
}

using bench::Side;

// The bytes of a regular file in one read, the buffer sized from the file.
std::string read_whole(int fd) {
  struct stat info {};
  // fstat sizes the buffer from the file, and a single read must fill it; a short read throws
  // rather than timing a partial copy.
  if (::fstat(fd, &info) != 0) throw std::runtime_error("fstat");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("read");
  return bytes;
}

// The window's way in: one application on the shared register, the administrator signed in.
struct Caller {
  // loop and shell are declared before context, so they are built first and can be handed to it.
  explicit Caller(DocumentRegister& r) : context(loop, shell, &app::all_commands()) {
    context.database = r.database;
    context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
    (void)invoke::set_current_session(context.session, r.admin.session_id);
  }
  // Calls the command and answers the time it took (microseconds); counts failures.
  double call(const std::string& command, const std::string& args) {
    // The elapsed time covers only what runs before handle_invoke returns; the answer callback
    // captures failures by reference, so it must run while this Caller lives.
    const auto start = std::chrono::steady_clock::now();
    invoke::handle_invoke(context, command, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            if (!answer.ok) ++failures;
                            benchmark::DoNotOptimize(answer.value);
                          });
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context;
  std::size_t failures = 0;
};

void remove_copies(const fs::path& folder) {
  std::error_code ignored;
  // Errors are ignored, so a folder that does not exist yet leaves nothing to remove.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove(entry.path(), ignored);
}

// Gives names such as create/20 or display/5, shared by a case and its floor.
std::string case_name(const char* command, std::int64_t arg) { return std::string(command) + "/" + std::to_string(arg); }

void BM_CreateDocument_Invoke(benchmark::State& state) {
  DocumentRegister& r = document_register();
  // The argument is the file size in MiB, 1 or 20.
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string source = picked_file(r, "scan-" + std::to_string(state.range(0)) + ".pdf", bytes);
  Caller caller(r);
  const Json args = {{"userId", r.admin.user_id}, {"employeeId", "emp-1"}, {"category", "CIN"},
                     {"name", "Copie"},           {"sourcePath", source}};
  const std::string text = args.dump();
  const fs::path folder = r.database.data_dir / "assets" / "documents" / "emp-1";
  std::vector<double> micros;
  for (auto _ : state) {
    micros.push_back(caller.call("create_employee_document", text));
    // Copies are deleted while paused, so each call writes into an emptied folder and the deletion
    // is not timed.
    state.PauseTiming();
    remove_copies(folder);
    state.ResumeTiming();
  }
  // Bytes processed let the report show throughput for each file size.
  state.SetBytesProcessed(state.iterations() * bytes);
  bench::report_ratio(state, micros, case_name("create", state.range(0)), Side::Command);
  // A failure marks the case as errored after its samples are reported.
  if (caller.failures > 0) state.SkipWithError("a call failed");
}
BENCHMARK(BM_CreateDocument_Invoke)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateDocument_Floor(benchmark::State& state) {
  DocumentRegister& r = document_register();
  const std::int64_t bytes = state.range(0) * kMiB;
  const std::string source = picked_file(r, "scan-" + std::to_string(state.range(0)) + ".pdf", bytes);
  const Json args = {{"userId", r.admin.user_id}, {"employeeId", "emp-1"}, {"category", "CIN"},
                     {"name", "Copie"},           {"sourcePath", source}};
  // The floor writes into a folder of its own, not the one the command uses.
  const fs::path folder = r.root.path() / "floor";
  fs::create_directories(folder);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The gate and the permission each open their own connection before the work connection below.
    bench::session_gate(r.database, r.admin.session_id, "create_employee_document", args);
    bench::permission_check(r.database, r.admin.user_id, "documents.manage");
    auto connection = database::connect(r.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    c.exec("BEGIN");
    auto exists = c.prepare("SELECT EXISTS(SELECT 1 FROM employees WHERE id=?1)");
    exists.bind(1, std::string("emp-1"));
    // A missing employee throws and ends the floor.
    if (!exists.step() || exists.get_int64(0) == 0) throw std::runtime_error("no employee");
    const std::string id = platform::new_uuid_v4();
    const std::string target = (folder / (id + ".pdf")).string();
    auto input = platform::open_file(source, O_RDONLY);
    const std::string read = read_whole(input->get());
    input->reset();
    // O_EXCL requires a new file and 0600 limits it to the owner; the file and then its folder are
    // synced, so the new entry is on disk before the rows commit.
    auto output = platform::open_file(target, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!output || !platform::write_all(output->get(), read) || !platform::sync_file(output->get()) ||
        !platform::sync_directory(folder.string())) {
      // On failure the case is marked as errored and the loop is left, so no further samples are
      // taken.
      state.SkipWithError("the floor failed");
      break;
    }
    output->reset();
    // The document row stores the byte count as file_size and a path relative to the data folder.
    c.prepare("INSERT INTO employee_documents(id, employee_id, category, name, file_path, file_size, mime_type, "
              "status, notes) VALUES(?1, 'emp-1', 'CIN', 'Copie', ?2, ?3, 'application/pdf', 'active', NULL)")
        .bind_all(id, "assets/documents/emp-1/" + id + ".pdf", bytes)
        .run();
    c.prepare("INSERT INTO audit_logs(id, user_id, action, target_type, target_id, details, entity) "
              "VALUES(?1, ?2, 'DOCUMENT_UPLOAD', 'EMPLOYEE_DOCUMENT', ?3, 'Document ajouté: Copie (CIN)', "
              "'EMPLOYEE_DOCUMENT')")
        .bind_all(platform::new_uuid_v4(), r.admin.user_id, id)
        .run();
    c.prepare("INSERT INTO employee_history(id, employee_id, action, description, user_id) "
              "VALUES(?1, 'emp-1', 'DOCUMENT_ADDED', 'Document ajouté: Copie', ?2)")
        .bind_all(platform::new_uuid_v4(), r.admin.user_id)
        .run();
    // The document, audit and history rows commit together, and the timing stops after the commit.
    c.exec("COMMIT");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    remove_copies(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  bench::report_ratio(state, micros, case_name("create", state.range(0)), Side::Floor);
}
BENCHMARK(BM_CreateDocument_Floor)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A photo of range(0) MiB stored for the listed employee.
std::string stored_photo(DocumentRegister& r, std::int64_t mebibytes) {
  // Each size's file is written once, filled with the byte p; every call also points the listed
  // employee's photo_path at that size, so the Invoke case reads the photo just set.
  const std::string relative = "assets/employees/photo-" + std::to_string(mebibytes) + ".jpg";
  const fs::path path = r.database.data_dir / relative;
  fs::create_directories(path.parent_path());
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(mebibytes * kMiB), 'p');
  auto connection = database::connect(r.database);
  connection.value().connection.prepare("UPDATE employees SET photo_path=?1 WHERE id=?2").bind_all(relative, r.employee).run();
  return path.string();
}

void BM_DisplayImage_Invoke(benchmark::State& state) {
  DocumentRegister& r = document_register();
  stored_photo(r, state.range(0));
  Caller caller(r);
  const std::string args = Json{{"userId", r.admin.user_id}, {"employeeId", r.employee}}.dump();
  std::vector<double> micros;
  for (auto _ : state) micros.push_back(caller.call("get_display_image", args));
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
  bench::report_ratio(state, micros, case_name("display", state.range(0)), Side::Command);
  if (caller.failures > 0) state.SkipWithError("a call failed");
}
BENCHMARK(BM_DisplayImage_Invoke)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayImage_Floor(benchmark::State& state) {
  DocumentRegister& r = document_register();
  const std::string path = stored_photo(r, state.range(0));
  const Json args = {{"userId", r.admin.user_id}, {"employeeId", r.employee}};
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench::session_gate(r.database, r.admin.session_id, "get_display_image", args);
    auto connection = database::connect(r.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    // Here the permission runs on the work connection, while the create and list floors check it
    // on a connection of its own.
    if (!access::require_permission(c, r.admin.user_id, "employees.view")) throw std::runtime_error("refused");
    auto row = c.prepare("SELECT photo_path FROM employees WHERE id=?1");
    row.bind(1, r.employee);
    if (!row.step()) throw std::runtime_error("no employee");
    // The stored path is read, but the file opened below is the path stored_photo returned.
    benchmark::DoNotOptimize(row.get_text(0));
    auto file = platform::open_file(path, O_RDONLY);
    const std::string bytes = read_whole(file->get());
    constexpr std::string_view prefix = "data:image/jpeg;base64,";
    // libsodium's encoded length counts a terminating NUL: for 5 MiB, 5,242,880 bytes give
    // 6,990,508 base64 characters plus 1, and with the 23-character prefix the buffer is 6,990,532
    // bytes.
    const std::size_t encoded = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string url(prefix.size() + encoded, '\0');
    // The prefix overwrites the first bytes in place, so no second buffer is needed.
    url.replace(0, prefix.size(), prefix);
    sodium_bin2base64(url.data() + prefix.size(), encoded, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // Drops the NUL that sodium_bin2base64 wrote into the final byte, leaving 6,990,531 bytes for
    // the 5 MiB case.
    url.pop_back();
    benchmark::DoNotOptimize(url);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
  bench::report_ratio(state, micros, case_name("display", state.range(0)), Side::Floor);
}
BENCHMARK(BM_DisplayImage_Floor)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListDocuments_Invoke(benchmark::State& state) {
  DocumentRegister& r = document_register();
  Caller caller(r);
  const std::string args = Json{{"userId", r.admin.user_id}, {"employeeId", r.employee}}.dump();
  std::vector<double> micros;
  for (auto _ : state) micros.push_back(caller.call("list_employee_documents", args));
  bench::report_ratio(state, micros, "list_documents", Side::Command);
  if (caller.failures > 0) state.SkipWithError("a call failed");
}
BENCHMARK(BM_ListDocuments_Invoke)->Unit(benchmark::kMicrosecond);

void BM_ListDocuments_Floor(benchmark::State& state) {
  DocumentRegister& r = document_register();
  const Json args = {{"userId", r.admin.user_id}, {"employeeId", r.employee}};
  // Keys are in the SELECT's column order, so keys[column] names each column.
  const char* const keys[] = {"id",       "employeeId", "category", "name",      "filePath", "fileSize",
                              "mimeType", "status",     "notes",    "createdAt", "updatedAt"};
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench::session_gate(r.database, r.admin.session_id, "list_employee_documents", args);
    bench::permission_check(r.database, r.admin.user_id, "documents.view");
    auto connection = database::connect(r.database);
    if (!connection) throw std::runtime_error(connection.error());
    // Archived rows are left out, and ties on created_at fall back to rowid, newest first; the
    // seeded employee yields four rows.
    auto rows = connection.value().connection.prepare(
        "SELECT id, employee_id, category, name, file_path, file_size, mime_type, status, notes, created_at, "
        "updated_at FROM employee_documents WHERE employee_id = ?1 AND status != 'archived' "
        "ORDER BY created_at DESC, rowid DESC");
    rows.bind(1, r.employee);
    core::JsonWriter out;
    out.begin_array();
    while (rows.step()) {
      out.begin_object();
      for (int column = 0; column < 11; ++column) {
        out.key(keys[column]);
        if (rows.is_null(column)) {
          out.null();
        } else if (column == 5) {
          out.integer(rows.get_int64(column));
        } else {
          out.string(rows.get_text_view(column));
        }
      }
      out.end_object();
    }
    out.end_array();
    benchmark::DoNotOptimize(out.take());
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  bench::report_ratio(state, micros, "list_documents", Side::Floor);
}
BENCHMARK(BM_ListDocuments_Floor)->Unit(benchmark::kMicrosecond);

}  // namespace
