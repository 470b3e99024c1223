// An employee's documents and photo as the window calls them: a name and JSON arguments through
// handle_invoke, on a fresh data directory, with RH, Manager and read-only users.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/file_system.hpp"
#include "support/command_harness.hpp"
#include "support/sql.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::SignedInUser;

// Drives the employee document and photo commands through the fixture's call helpers, as three
// signed-in users whose grant lists decide what each may do: RH creates and manages, Manager only
// views, and the read-only user sees employees but not documents. The fixture creates one employee
// as RH and a scratch "picks" folder for source files. Each test then checks the answer and what
// was left behind: rows summed up by footprint() and copies listed by stored_files() under the
// data directory's assets folder. Refusals, and injected file failures, must leave both unchanged.
const std::vector<std::string> kRhCodes = {"employees.view", "employees.create", "employees.edit",
                                           "documents.view", "documents.manage"};
const std::vector<std::string> kManagerCodes = {"employees.view", "documents.view"};
const std::vector<std::string> kReaderCodes = {"employees.view"};

// Expected key order of a document record; keys_of is compared against this list, so a reordered,
// renamed or added field fails the tests.
const std::vector<std::string> kDocumentKeys = {"id",       "employeeId", "category", "name",
                                                "filePath", "fileSize",   "mimeType", "status",
                                                "notes",    "createdAt",  "updatedAt"};
// Lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// 20 × 1024 × 1024 bytes, the limit the message below calls 20 Mo; a file of exactly this size is
// accepted and one byte more is refused.
constexpr std::size_t kLimit = 20971520;
// The refusal texts are compared verbatim with the command's error answer, so accents and
// punctuation must match byte for byte.
const std::string kDenied = "Accès non autorisé.";
const std::string kFormat = "Format de fichier non autorisé.";
const std::string kUnavailable = "Fichier indisponible.";
const std::string kInvalid = "Fichier invalide ou supérieur à 20 Mo.";

using test_support::keys_of;

// Reads the whole file in binary mode so stored copies compare byte for byte; a path that cannot
// be opened yields an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EmployeeDocumentsCommands : public test_support::CommandFixture {
 protected:
  // Members are initialised in their declaration order at the bottom (rh_, manager_, reader_),
  // which this list follows; every test starts with one employee, no document and no photo.
  EmployeeDocumentsCommands()
      : rh_(harness_.sign_in(kRhCodes, "RH")),
        manager_(harness_.sign_in(kManagerCodes, "Manager")),
        reader_(harness_.sign_in(kReaderCodes, "Lecture seule")) {
    // create_employee takes its record under "input"; only the id of the returned record is kept.
    employee_ = value(rh_, "create_employee", {{"input", {{"firstName", "Salma"}, {"lastName", "Alaoui"}}}})["id"];
    // Source files live under the harness root, outside the data directory, so they are never
    // counted as stored copies.
    fs::create_directories(picks());
  }


  // A document request by RH for the employee, with a name and a category.
  Json request(const std::string& name, const Json& extra = Json::object()) {
    // Without a sourcePath in extra this requests a document with no file; the category defaults
    // to "CIN".
    Json args = {{"employeeId", employee_}, {"category", "CIN"}, {"name", name}};
    // Keys in extra overwrite the defaults, so a test can replace employeeId, category or name as
    // well as add fields.
    for (auto it = extra.begin(); it != extra.end(); ++it) args[it.key()] = it.value();
    return args;
  }

  fs::path data_dir() { return harness_.context.database->data_dir; }
  fs::path picks() { return harness_.root / "picks"; }
  // Writes bytes to a file of that name in the picks folder, replacing any earlier one, and
  // returns its path as text for sourcePath.
  std::string pick(const std::string& name, const std::string& bytes) {
    const fs::path path = picks() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string fifo(const std::string& name) {
    const fs::path path = picks() / name;
    // A FIFO with mode 0600; a failure to make it is recorded as a test failure with errno, and
    // the path is still returned.
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << errno;
    return path.string();
  }
  // Files under the employee's document folder.
  std::vector<std::string> stored_files(const std::string& folder) {
    std::vector<std::string> names;
    // The error_code overload makes a missing folder give an empty list instead of throwing, which
    // the tests rely on before anything was stored.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(data_dir() / "assets" / folder, ignored)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Rows of every table a refused write could have touched.
  std::string footprint() {
    // Joins the counts of documents, audit rows and history rows with every employee's photo path
    // ('-' when none) into one string. Any insert into these tables or any photo change alters it,
    // so an equal string before and after a refused call shows nothing was written.
    return rows("SELECT (SELECT COUNT(*) FROM employee_documents) || '/' || (SELECT COUNT(*) FROM audit_logs) || "
                "'/' || (SELECT COUNT(*) FROM employee_history) || '/' || "
                "(SELECT group_concat(coalesce(photo_path, '-')) FROM employees)")
        .front();
  }

  SignedInUser rh_, manager_, reader_;
  std::string employee_;
};

TEST_F(EmployeeDocumentsCommands, AttachingAFileStoresATrimmedRowAndAPrivateCopy) {
  const std::string source = pick("Contrat.Signé.PDF", "%PDF-1\n");
  // Raw JSON keeps the escapes, so the tab and the no-break space reach the command as real
  // characters and Unicode trimming is exercised.
  Json args = Json::parse(R"({"category":" Contrat ","name":"  Contrat signé\t","notes":"\u00a0"})");
  args["employeeId"] = employee_;
  args["sourcePath"] = source;
  const Json created = value(rh_, "create_employee_document", args);
  EXPECT_EQ(keys_of(created), kDocumentKeys);
  const std::string id = created["id"];
  EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
  EXPECT_EQ(created["employeeId"], employee_);
  // Category and name are trimmed, and notes made only of a no-break space become null.
  EXPECT_EQ(created["category"], "Contrat");
  EXPECT_EQ(created["name"], "Contrat signé");
  EXPECT_EQ(created["notes"], nullptr);
  // 7 is the byte length of "%PDF-1\n".
  EXPECT_EQ(created["fileSize"], 7);
  EXPECT_EQ(created["mimeType"], "application/pdf");
  EXPECT_EQ(created["status"], "active");
  // The stored name is the new id plus the source's last extension in lowercase:
  // "Contrat.Signé.PDF" gives ".pdf".
  EXPECT_EQ(created["filePath"], "assets/documents/" + employee_ + "/" + id + ".pdf");
  EXPECT_TRUE(created["createdAt"].is_string());
  EXPECT_EQ(slurp(data_dir() / created["filePath"].get<std::string>()), "%PDF-1\n");
  // Only the owner read and write bits are set on the copy (mode 0600).
  EXPECT_EQ(fs::status(data_dir() / created["filePath"].get<std::string>()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Unlike the stored row, the audit details keep the name and category as sent, with the three
  // leading blanks and the tab.
  EXPECT_EQ(rows("SELECT user_id, action, target_type, target_id, details, entity FROM audit_logs "
                 "WHERE action LIKE 'DOCUMENT%'"),
            std::vector<std::string>{rh_.user_id + "|DOCUMENT_UPLOAD|EMPLOYEE_DOCUMENT|" + id +
                                     "|Document ajouté:   Contrat signé\t ( Contrat )|EMPLOYEE_DOCUMENT"});
  // The history description also uses the raw name, and it leaves out the category.
  EXPECT_EQ(rows("SELECT employee_id, action, description, user_id FROM employee_history "
                 "WHERE action = 'DOCUMENT_ADDED'"),
            std::vector<std::string>{employee_ + "|DOCUMENT_ADDED|Document ajouté:   Contrat signé\t|" + rh_.user_id});
  // documents.view is enough to list, and the listed record equals the created one field for
  // field.
  EXPECT_EQ(value(manager_, "list_employee_documents", {{"employeeId", employee_}}), Json::array({created}));

  // The media type comes from the extension alone.
  struct Case {
    std::string file;
    std::string mime;
  };
  // The extension is matched without regard to case ("JPG"), and docx maps to application/msword
  // like doc.
  for (const Case& c : std::vector<Case>{{"scan.JPG", "image/jpeg"}, {"lettre.docx", "application/msword"},
                                         {"photo.png", "image/png"}, {"old.doc", "application/msword"}}) {
    // The content "?" is no real image or document: only the extension decides the type.
    const Json document = value(rh_, "create_employee_document", request("x", {{"sourcePath", pick(c.file, "?")}}));
    EXPECT_EQ(document["mimeType"], c.mime) << c.file;
  }
}

TEST_F(EmployeeDocumentsCommands, ADocumentWithoutAFileHasNoPathAndNoFolder) {
  // Notes are trimmed like the other text fields.
  const Json bare = value(rh_, "create_employee_document", request("Attestation", {{"notes", " à rappeler "}}));
  EXPECT_EQ(bare["filePath"], nullptr);
  EXPECT_EQ(bare["fileSize"], nullptr);
  EXPECT_EQ(bare["mimeType"], nullptr);
  EXPECT_EQ(bare["notes"], "à rappeler");
  // A null sourcePath is treated like an absent one.
  const Json with_null = value(rh_, "create_employee_document", request("Autre", {{"sourcePath", nullptr}}));
  EXPECT_EQ(with_null["filePath"], nullptr);
  // Neither call made the documents folder: it is only created when a file is copied.
  EXPECT_FALSE(fs::exists(data_dir() / "assets" / "documents"));
  // An empty path is a path like any other: it has no extension.
  EXPECT_EQ(error(rh_, "create_employee_document", request("Vide", {{"sourcePath", ""}})), kFormat);
}

TEST_F(EmployeeDocumentsCommands, RefusalsLeaveNoRowAndNoCopy) {
  // A folder whose name ends in .pdf passes the extension check, so its refusal has to come from
  // the check on the kind of file.
  const std::string folder = fs::path(picks() / "scans.pdf").string();
  fs::create_directories(folder);
  // kLimit + 1 bytes, one byte past the limit.
  const std::string over = pick("over.pdf", std::string(kLimit + 1, 'o'));
  struct Case {
    std::string name;
    const SignedInUser* user;
    Json args;
    std::string expected;
  };
  // In the first two cases the employee id would be refused as a file reference. The first shows
  // that the blank-name check (U+3000 counts as blank) comes before the id check. In "nul byte"
  // the text before the NUL names an existing file, yet the answer is unavailable, so the path is
  // not cut at the NUL.
  const std::vector<Case> cases = {
      {"blank name before the reference", &rh_,
       {{"employeeId", "a/b"}, {"category", "CIN"}, {"name", "\u3000"}}, "Le nom du document est obligatoire."},
      {"device name", &rh_, {{"employeeId", "COM1.txt"}, {"category", "CIN"}, {"name", "x"}},
       "Référence de fichier invalide."},
      {"unknown employee", &rh_, {{"employeeId", "nobody"}, {"category", "CIN"}, {"name", "x"},
       {"sourcePath", pick("ok.pdf", "ok")}}, "Employé non trouvé."},
      {"tiff", &rh_, request("x", {{"sourcePath", pick("x.tiff", "II*")}}), kFormat},
      {"missing docx", &rh_, request("x", {{"sourcePath", (picks() / "absent.docx").string()}}), kUnavailable},
      {"nul byte", &rh_, request("x", {{"sourcePath", pick("n.pdf", "n") + std::string(1, '\0') + ".pdf"}}),
       kUnavailable},
      {"folder", &rh_, request("x", {{"sourcePath", folder}}), kInvalid},
      {"fifo", &rh_, request("x", {{"sourcePath", fifo("p.pdf")}}), kInvalid},
      {"one byte over 20 MiB", &rh_, request("x", {{"sourcePath", over}}), kInvalid},
      {"manager creating", &manager_, request("x"), kDenied},
  };
  // Taken once: every refusal in the loop must leave this same footprint.
  const std::string before = footprint();
  for (const Case& c : cases) {
    EXPECT_EQ(error(*c.user, "create_employee_document", c.args), c.expected) << c.name;
    EXPECT_EQ(footprint(), before) << c.name;
  }
  // No case got as far as making the employee's document folder.
  EXPECT_FALSE(fs::exists(data_dir() / "assets" / "documents")) << "no folder for a refused file";
  // reader_ lacks documents.view, so even listing is refused.
  EXPECT_EQ(error(reader_, "list_employee_documents", {{"employeeId", employee_}}), kDenied);

  // Exactly kLimit bytes is still within the limit.
  const Json exact = value(rh_, "create_employee_document", request("x", {{"sourcePath", pick("exact.pdf",
                                                                            std::string(kLimit, 'e'))}}));
  EXPECT_EQ(exact["fileSize"], kLimit);
}

TEST_F(EmployeeDocumentsCommands, AFailureAfterTheCopyRemovesItAndKeepsTheFolder) {
  const std::string source = pick("acte.pdf", std::string(100000, 'a'));
  // The trigger makes the history insert fail after the file is copied, so the rows must be rolled
  // back and the copy deleted.
  exec("CREATE TRIGGER refuse_history BEFORE INSERT ON employee_history "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::string before = footprint();
  EXPECT_EQ(error(rh_, "create_employee_document", request("Acte", {{"sourcePath", source}})),
            "Impossible de terminer cette opération.");
  EXPECT_EQ(footprint(), before);
  // The employee folder made for the copy stays; only the file is removed.
  EXPECT_TRUE(fs::is_directory(data_dir() / "assets" / "documents" / employee_));
  EXPECT_TRUE(stored_files("documents/" + employee_).empty());
  // Dropped so the failure sweep below can succeed.
  exec("DROP TRIGGER refuse_history");

  // A fault at every step of the file layer in turn: each failure leaves nothing behind (a fault
  // in the final folder sync is ignored and the document is stored with its file).
  for (std::uint64_t step = 1;; ++step) {
    // An upper bound so the sweep cannot run forever if the operation count keeps growing.
    ASSERT_LT(step, 50u);
    // Each pass fails the step-th file operation with EIO. A failed pass must leave rows and files
    // as they were, and a successful one must have stored the whole copy. A success that used
    // fewer operations than step means the armed failure never fired, so every step has been tried
    // and the loop ends.
    const std::string state = footprint();
    // Counted before each call because earlier successful passes add files.
    const std::size_t files = stored_files("documents/" + employee_).size();
    Json answer;
    std::uint64_t used = 0;
    {
      platform::ScopedFileFaults faults({.fail_at = step, .error = EIO});
      answer = call(rh_, "create_employee_document", request("Acte", {{"sourcePath", source}}));
      // Read inside the scope, while the failures are still armed.
      used = platform::file_operations_since_armed();
    }
    if (answer.contains("ok")) {
      EXPECT_EQ(slurp(data_dir() / answer["ok"]["filePath"].get<std::string>()), std::string(100000, 'a')) << step;
      EXPECT_EQ(stored_files("documents/" + employee_).size(), files + 1) << step;
      if (used < step) break;
      continue;
    }
    // value() yields null when "err" is missing, so an answer with neither key also fails here;
    // the message uses the U+2019 apostrophe.
    EXPECT_EQ(answer.value("err", Json()), "Impossible d\u2019enregistrer le fichier.") << step;
    EXPECT_EQ(footprint(), state) << step;
    EXPECT_EQ(stored_files("documents/" + employee_).size(), files) << step;
  }
}

// The managed folder cannot be made because something else stands at its name: that step's failure,
// not the copy's, and nothing is written anywhere (a link is never written through).
TEST_F(EmployeeDocumentsCommands, AFolderThatCannotBeMadeIsNotTakenForAFailedCopy) {
  // The link's target must stay empty, showing that nothing was written through the link.
  const fs::path outside = harness_.root / "ailleurs";
  fs::create_directories(outside);
  struct Case {
    std::string name;
    fs::path folder;
    std::string command;
    Json args;
  };
  const std::vector<Case> cases = {
      {"document", data_dir() / "assets" / "documents" / employee_, "create_employee_document",
       request("Acte", {{"sourcePath", pick("acte.pdf", "%PDF-1\n")}})},
      {"photo", data_dir() / "assets" / "employees", "save_employee_photo",
       {{"employeeId", employee_}, {"sourcePath", pick("visage.png", "png")}}},
  };
  for (const Case& c : cases) {
    // Only the parent is made, leaving the folder's own name free for the obstacle.
    fs::create_directories(c.folder.parent_path());
    const std::string before = footprint();
    for (const std::string obstacle : {"file", "link"}) {
      SCOPED_TRACE(c.name + " behind a " + obstacle);
      if (obstacle == "file") {
        // A plain file at the folder's name.
        std::ofstream(c.folder) << "x";
      } else {
        // A link to a real directory, which would look like an existing folder if it were
        // followed.
        fs::create_directory_symlink(outside, c.folder);
      }
      // This is the generic error, not the copy's "Impossible d'enregistrer le fichier.".
      EXPECT_EQ(error(rh_, c.command, c.args), std::string("Impossible de terminer cette opération."));
      EXPECT_EQ(footprint(), before);
      EXPECT_TRUE(fs::is_empty(outside));
      // fs::remove deletes the link itself, not its target, which frees the name for the next
      // obstacle.
      fs::remove(c.folder);
    }
    // With the name free, the folder is made and the file stored.
    EXPECT_TRUE(call(rh_, c.command, c.args).contains("ok")) << c.name;
    // symlink_status does not follow links, so this checks that a real directory was made, not a
    // link.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(c.folder))) << c.name;
  }
}

TEST_F(EmployeeDocumentsCommands, TheListIsNewestFirstAndArchivingHidesWithoutDeleting) {
  const Json older = value(rh_, "create_employee_document", request("Ancien", {{"sourcePath", pick("a.pdf", "a")}}));
  // Moves the only existing row to an earlier date, so the two documents made after it are newer
  // by date.
  exec("UPDATE employee_documents SET created_at = '2025-01-01 08:00:00'");
  const Json first = value(rh_, "create_employee_document", request("Premier"));
  const Json second = value(rh_, "create_employee_document", request("Second"));
  // Equal timestamps come newest insertion first.
  exec("UPDATE employee_documents SET created_at = '2025-06-01 08:00:00' WHERE id IN ('" +
       first["id"].get<std::string>() + "','" + second["id"].get<std::string>() + "')");
  // Lists as Manager and keeps the names in answer order.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const Json& d : value(manager_, "list_employee_documents", {{"employeeId", employee_}})) {
      out.push_back(d["name"]);
    }
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Second", "Premier", "Ancien"}));
  // An unknown employee gives an empty list, not an error.
  EXPECT_EQ(value(manager_, "list_employee_documents", {{"employeeId", "nobody"}}), Json::array());

  const std::string id = older["id"];
  // Archiving answers null, and archiving an already archived document is accepted too.
  EXPECT_EQ(value(rh_, "archive_employee_document", {{"id", id}}), nullptr);
  EXPECT_EQ(value(rh_, "archive_employee_document", {{"id", id}}), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Second", "Premier"}));
  // Each archive call, the repeat included, writes its own history row and audit row.
  EXPECT_EQ(rows("SELECT description FROM employee_history WHERE action = 'DOCUMENT_ARCHIVED'"),
            (std::vector<std::string>{"Document archivé: Ancien", "Document archivé: Ancien"}));
  EXPECT_EQ(rows("SELECT details FROM audit_logs WHERE action = 'DOCUMENT_ARCHIVE' AND target_id = '" + id + "'")
                .size(),
            2u);
  // The row stays with status archived: the list hides it without deleting it.
  EXPECT_EQ(rows("SELECT status FROM employee_documents WHERE id = '" + id + "'"),
            std::vector<std::string>{"archived"});
  // The stored file is kept on disk.
  EXPECT_EQ(slurp(data_dir() / older["filePath"].get<std::string>()), "a");

  const std::string before = footprint();
  EXPECT_EQ(error(rh_, "archive_employee_document", {{"id", "missing"}}), "Document non trouvé.");
  EXPECT_EQ(error(manager_, "archive_employee_document", {{"id", id}}), kDenied);
  EXPECT_EQ(footprint(), before);
}

TEST_F(EmployeeDocumentsCommands, SavingAPhotoCopiesItAndPointsTheEmployeeAtIt) {
  const std::string source = pick("portrait.JPG", "xyz");
  const Json saved = value(rh_, "save_employee_photo", {{"employeeId", employee_}, {"sourcePath", source}});
  // The answer is the stored relative path as a JSON string.
  const std::string stored = saved;
  // The employee id, a hyphen, a version-4 UUID and the source's extension in lowercase.
  const std::regex pattern("assets/employees/" + employee_ + "-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                           "[0-9a-f]{12}\\.jpg");
  EXPECT_TRUE(std::regex_match(stored, pattern)) << stored;
  EXPECT_EQ(slurp(data_dir() / stored), "xyz");
  EXPECT_EQ(rows("SELECT photo_path FROM employees"), std::vector<std::string>{stored});
  // Photo audit rows fill the module, entity and metadata columns (with an empty object), unlike
  // the document rows.
  EXPECT_EQ(rows("SELECT user_id, action, module, entity_type, entity_id, metadata_json FROM audit_logs "
                 "WHERE action = 'employee.photo_updated'"),
            std::vector<std::string>{rh_.user_id + "|employee.photo_updated|employees|employee|" + employee_ + "|{}"});
  // Only the creation's history entry exists: saving a photo writes none.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM employee_history WHERE action != 'CREATED'"), std::vector<std::string>{"0"});
  // The data URL carries the MIME type of the stored extension and the base64 of the three bytes.
  EXPECT_EQ(value(manager_, "get_display_image", {{"employeeId", employee_}}), "data:image/jpeg;base64,eHl6");

  // A second photo is a second file; the first stays.
  const std::string second = value(rh_, "save_employee_photo",
                                   {{"employeeId", employee_}, {"sourcePath", pick("b.png", "png")}});
  // Each save gets a new name, so the earlier file is not overwritten.
  EXPECT_NE(second, stored);
  EXPECT_EQ(slurp(data_dir() / stored), "xyz");
  // The display follows the employee's latest photo.
  EXPECT_EQ(value(manager_, "get_display_image", {{"employeeId", employee_}}), "data:image/png;base64,cG5n");
}

// The answer as the window receives it: null without a photo, else the data URL as a JSON string,
// whatever the photo's size against the read buffers.
TEST_F(EmployeeDocumentsCommands, DisplayedPhotoIsAnsweredAsTheDataUrlText) {
  // Sets the manager's session and sends the raw JSON text, returning the answer text the window
  // would receive.
  const auto wire = [&] {
    harness_.set_session(manager_.session_id);
    return harness_.wire("get_display_image", Json{{"userId", manager_.user_id}, {"employeeId", employee_}}.dump());
  };
  // Before any photo is saved, the answer is null.
  EXPECT_EQ(wire(), R"({"ok":null})");
  const auto repeated = [](const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  // Each three-byte "abc" encodes to the four characters "YWJj" with no padding. 21845 × 3 =
  // 65,535 bytes gives 21845 repeats of it, and the same holds for 21846 × 3 = 65,538 and 100001 ×
  // 3 = 300,003. An empty file still gives a data URL with an empty payload.
  const std::vector<Case> cases = {
      {"empty.png", "", R"({"ok":"data:image/png;base64,"})"},
      {"small.jpg", "xyz", R"({"ok":"data:image/jpeg;base64,eHl6"})"},
      // 65,535, 65,538 and 300,003 bytes: under, over and far over one 64 KiB read.
      {"under.png", repeated("abc", 21845), R"({"ok":"data:image/png;base64,)" + repeated("YWJj", 21845) + R"("})"},
      {"over.jpeg", repeated("abc", 21846), R"({"ok":"data:image/jpeg;base64,)" + repeated("YWJj", 21846) + R"("})"},
      {"large.png", repeated("abc", 100001), R"({"ok":"data:image/png;base64,)" + repeated("YWJj", 100001) + R"("})"},
  };
  for (const Case& c : cases) {
    // Each case saves a new photo, and the display follows the latest one.
    value(rh_, "save_employee_photo", {{"employeeId", employee_}, {"sourcePath", pick(c.name, c.bytes)}});
    EXPECT_EQ(wire(), c.expected) << c.name;
  }
}

TEST_F(EmployeeDocumentsCommands, PhotoRefusalsComeInTheirOrderAndChangeNothing) {
  // A missing source is worded differently here than for documents.
  const std::string missing = "Le fichier source n'existe pas.";
  struct Case {
    std::string name;
    const SignedInUser* user;
    std::string employee;
    std::string source;
    std::string expected;
  };
  // "unknown employee first" uses the same missing file as the first case, so the employee is
  // checked before the file. An id with a space is refused as a file reference even with an
  // existing file. A path holding a NUL is answered as missing, where documents answer
  // unavailable.
  const std::vector<Case> cases = {
      {"missing png", &rh_, employee_, (picks() / "nope.png").string(), missing},
      {"bmp", &rh_, employee_, pick("p.bmp", "BM"), kFormat},
      {"unknown employee first", &rh_, "nobody", (picks() / "nope.png").string(), "Employé non trouvé."},
      {"blank in the id", &rh_, "a b", pick("ok.png", "ok"), "Référence de fichier invalide."},
      {"fifo", &rh_, employee_, fifo("p.png"), kInvalid},
      {"folder", &rh_, employee_, (fs::create_directories(picks() / "d.png"), (picks() / "d.png").string()), kInvalid},
      {"nul byte", &rh_, employee_, pick("n.png", "n") + std::string(1, '\0'), missing},
      {"over 20 MiB", &rh_, employee_, pick("big.png", std::string(kLimit + 1, 'b')), kInvalid},
      {"manager", &manager_, employee_, pick("m.png", "m"), kDenied},
  };
  const std::string before = footprint();
  for (const Case& c : cases) {
    EXPECT_EQ(error(*c.user, "save_employee_photo", {{"employeeId", c.employee}, {"sourcePath", c.source}}),
              c.expected)
        << c.name;
    EXPECT_EQ(footprint(), before) << c.name;
    // No copy was left in the photos folder.
    EXPECT_TRUE(stored_files("employees").empty()) << c.name;
  }

  // The audit row cannot be written: nothing stays, the copy included.
  exec("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger makes the audit insert fail after the copy: the answer is the audit message, and
  // the copy is removed.
  EXPECT_EQ(error(rh_, "save_employee_photo", {{"employeeId", employee_}, {"sourcePath", pick("ok.png", "ok")}}),
            "Unable to record audit event.");
  EXPECT_EQ(footprint(), before);
  EXPECT_TRUE(stored_files("employees").empty());
}

}  // namespace
}  // namespace tavrel
