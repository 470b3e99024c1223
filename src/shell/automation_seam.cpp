#include "shell/automation_seam.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/bounded_json.hpp"
#include "core/json.hpp"

namespace tavrel::shell {

namespace {

std::optional<std::filesystem::path> path_from(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset or empty variable disables the channel instead of naming a file.
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

Status append_line(const std::optional<std::filesystem::path>& file, const std::string& line, const char* failure) {
  // A disabled channel succeeds without writing anything.
  if (!file) return {};
  std::ofstream out(*file, std::ios::binary | std::ios::app);
  out << line << '\n';
  // The stream state is checked after close, so a failed open, write or flush surfaces as
  // `failure`.
  out.close();
  if (!out) return fail(std::string(failure));
  return {};
}

}  // namespace

AutomationSeam::AutomationSeam(std::optional<std::filesystem::path> dialogs, std::optional<std::filesystem::path> opened,
                               std::optional<std::filesystem::path> refused)
    : dialogs_(std::move(dialogs)), opened_(std::move(opened)), refused_(std::move(refused)) {}

std::unique_ptr<AutomationSeam> AutomationSeam::from_environment() {
  return std::make_unique<AutomationSeam>(path_from("TAVREL_TEST_DIALOGS"), path_from("TAVREL_TEST_OPENED"),
                                          path_from("TAVREL_TEST_REFUSED"));
}

Result<std::optional<std::vector<std::string>>> AutomationSeam::next_dialog_answer() {
  std::lock_guard lock(mutex_);
  using Answer = std::optional<std::vector<std::string>>;
  if (!dialogs_) return Answer();
  std::ifstream in(*dialogs_, std::ios::binary);
  // A missing or unreadable queue file means "cancelled", not an error.
  if (!in) return Answer();
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Lines of only spaces, tabs or carriage returns are skipped and do not count as answers.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    lines.push_back(line);
  }
  in.close();
  if (lines.empty()) return Answer();

  // Consume the first answer: write the rest back.
  {
    // The remaining lines go to a sibling file that is then renamed over the queue, so the queue
    // is replaced in a single step. The first line is consumed before it is parsed, so an
    // unparsable line still disappears and reads as a cancel.
    const std::filesystem::path temporary = dialogs_->string() + ".next";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
    out.close();
    if (!out) return fail(std::string("Unable to update the queued dialog answers."));
    std::error_code error;
    std::filesystem::rename(temporary, *dialogs_, error);
    if (error) return fail(error.message());
  }

  // A path, null, or a list of paths: nothing nests deeper.
  const Json value = parse_bounded<Json>(lines.front(), 1).value_or(Json(nullptr));
  if (value.is_string()) return Answer(std::vector<std::string>{value.get<std::string>()});
  if (value.is_array()) {
    std::vector<std::string> paths;
    for (const Json& entry : value) {
      // Non-string entries are dropped: ["/a", 3, "/b"] yields {"/a", "/b"}. A list with no
      // strings left counts as cancelled.
      if (entry.is_string()) paths.push_back(entry.get<std::string>());
    }
    if (!paths.empty()) return Answer(std::move(paths));
  }
  return Answer();
}

Status AutomationSeam::record_opened(const std::string& path_or_uri) {
  std::lock_guard lock(mutex_);
  return append_line(opened_, path_or_uri, "Unable to record the opened file.");
}

Status AutomationSeam::record_refused(const std::string& uri) {
  std::lock_guard lock(mutex_);
  return append_line(refused_, uri, "Unable to record the refused navigation.");
}

}  // namespace tavrel::shell
