/*
 * Builds the files and rows the backup benchmarks read. One random hex block is made per call;
 * each file is cut from it to its size and stamped at its start with a numeric tag, so files
 * differ in their first bytes and share the rest. Photos, then documents, are written under the
 * data folder. When a connection is given, each file's row is inserted through one of two prepared
 * statements, reset after each run, all in one transaction.
 */
#include "backup_dataset.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/random.hpp"

namespace tavrel::bench {
namespace {

constexpr int kEmployees = 10'000;
constexpr std::size_t kPhotoBytes = 50 * 1024;
constexpr int kDocuments = 2'500;
constexpr std::size_t kDocumentBytes = 200 * 1024;

// Never below 1: 10,000 × 0.1 gives 1,000, while 2,500 × 0.0001 truncates to 0 and is raised to 1.
int scaled(int count, double scale) { return std::max(1, static_cast<int>(count * scale)); }

}  // namespace

double backup_dataset_scale() {
  const char* text = std::getenv("TAVREL_BACKUP_BENCH_SCALE");
  // atof gives 0 for text it cannot read, which the range check below turns into 1.
  const double scale = text != nullptr ? std::atof(text) : 1.0;
  return scale > 0.0 && scale <= 1.0 ? scale : 1.0;
}

std::uint64_t write_backup_dataset(const std::filesystem::path& data_dir, double scale,
                                   database::Connection* connection) {
  std::uint64_t file_bytes = 0;
  // Half as many random bytes as a document, hex-encoded to two characters each, so the block is
  // exactly kDocumentBytes long and substr can cut both photo and document sizes from it.
  const std::string block =
      platform::to_hex(platform::random_bytes(kDocumentBytes / 2).data(), kDocumentBytes / 2);
  auto write = [&](const std::filesystem::path& path, std::size_t size, int salt) {
    std::filesystem::create_directories(path.parent_path());
    std::string bytes = block.substr(0, size);
    const std::string tag = std::to_string(salt);
    // The tag overwrites the start of the file's bytes: photo 3 begins with "3" and document 3
    // with "-3".
    bytes.replace(0, tag.size(), tag);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file_bytes += size;
  };
  if (connection != nullptr) connection->exec("BEGIN");
  std::optional<database::Statement> employee;
  std::optional<database::Statement> document;
  if (connection != nullptr) {
    employee.emplace(connection->prepare(
        "INSERT INTO employees(id, matricule, first_name, last_name, photo_path) VALUES (?1, ?2, 'Prénom', 'Nom', ?3)"));
    document.emplace(connection->prepare(
        "INSERT INTO employee_documents(id, employee_id, category, name, file_path) VALUES (?1, ?2, 'contrat', 'doc', ?3)"));
  }
  for (int i = 0; i < scaled(kEmployees, scale); ++i) {
    const std::string index = std::to_string(i);
    const std::string matricule = std::to_string(10'000 + i);
    const std::string path = "assets/employees/" + index + ".jpg";
    write(data_dir / path, kPhotoBytes, i);
    if (employee) {
      employee->bind_all("e" + index, "EMP-" + matricule, path);
      employee->run();
      employee->reset();
    }
  }
  for (int i = 0; i < scaled(kDocuments, scale); ++i) {
    const std::string index = std::to_string(i);
    // Document i points at employee "e" + i. The scaled document count never exceeds the scaled
    // employee count, so each referenced employee row is inserted.
    const std::string path = "assets/documents/e" + index + "/d" + index;
    write(data_dir / path, kDocumentBytes, -i);
    if (document) {
      document->bind_all("d" + index, "e" + index, path);
      document->run();
      document->reset();
    }
  }
  if (connection != nullptr) connection->exec("COMMIT");
  return file_bytes;
}

}  // namespace tavrel::bench
