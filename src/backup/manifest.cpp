#include "backup/manifest.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace tavrel::backup {

namespace {

// The manifest nests three levels (object, "files", entry); anything deeper is refused early.
constexpr std::size_t kMaxJsonDepth = 4;

// A parsed JSON value, as much of it as the manifest needs. Signed integers, fractions, booleans
// and null are kept only as "other", so that a field can refuse them.
struct Node {
  enum class Kind { Object, Array, String, Unsigned, Other };
  Kind kind = Kind::Other;
  std::string text;
  std::uint64_t number = 0;
  std::vector<std::string> keys;  // object members in arrival order (empty for array items)
  std::vector<Node> values;

  const Node* find(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &values[i];
    }
    return nullptr;
  }
};

// SAX handler building a Node tree; stops at a key given twice or at excessive depth.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(Node{}); }
  bool boolean(bool) { return add(Node{}); }
  bool number_integer(number_integer_t) { return add(Node{}); }  // written with a minus sign
  bool number_unsigned(number_unsigned_t value) {
    Node node;
    node.kind = Node::Kind::Unsigned;
    node.number = value;
    return add(std::move(node));
  }
  bool number_float(number_float_t, const string_t&) { return add(Node{}); }
  bool string(string_t& value) {
    Node node;
    node.kind = Node::Kind::String;
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(binary_t&) { return add(Node{}); }
  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  bool key(string_t& value) {
    Node* object = stack_.back();
    if (object->find(value) != nullptr) return false;
    object->keys.push_back(std::move(value));
    object->values.emplace_back();
    awaiting_value_ = true;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  Node& root() { return root_; }

 private:
  Node* place(Node node) {
    if (!has_root_) {
      has_root_ = true;
      root_ = std::move(node);
      return &root_;
    }
    Node* parent = stack_.back();
    if (parent->kind == Node::Kind::Object && awaiting_value_) {
      awaiting_value_ = false;
      parent->values.back() = std::move(node);
      return &parent->values.back();
    }
    parent->values.push_back(std::move(node));
    return &parent->values.back();
  }
  bool add(Node node) {
    place(std::move(node));
    return true;
  }
  bool open(Node::Kind kind) {
    if (stack_.size() >= kMaxJsonDepth) return false;
    Node node;
    node.kind = kind;
    stack_.push_back(place(std::move(node)));
    return true;
  }

  Node root_;
  bool has_root_ = false;
  bool awaiting_value_ = false;
  std::vector<Node*> stack_;
};

std::optional<Node> parse(std::string_view text) {
  // The parser would skip a byte-order mark and stop at a raw NUL byte; neither belongs to the text.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return std::move(builder.root());
}

template <std::size_t N>
bool has_exactly(const Node& node, const std::array<std::string_view, N>& keys) {
  if (node.kind != Node::Kind::Object || node.keys.size() != N) return false;
  return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return node.find(key) != nullptr; });
}

bool read_text(const Node& object, std::string_view key, std::string& out) {
  const Node* value = object.find(key);
  if (value == nullptr || value->kind != Node::Kind::String) return false;
  out = value->text;
  return true;
}

bool read_unsigned(const Node& object, std::string_view key, std::uint64_t max, std::uint64_t& out) {
  const Node* value = object.find(key);
  if (value == nullptr || value->kind != Node::Kind::Unsigned || value->number > max) return false;
  out = value->number;
  return true;
}

constexpr std::array<std::string_view, 3> kEntryKeys{"path", "size", "sha256"};
constexpr std::array<std::string_view, 13> kManifestKeys{
    "backup_version", "product_id", "backup_id", "created_at", "app_version", "schema_migrations", "company",
    "backup_type",    "platform",   "database",  "files",      "total_files", "total_bytes"};

bool read_entry(const Node& node, Entry& out) {
  if (!has_exactly(node, kEntryKeys)) return false;
  return read_text(node, "path", out.path) &&
         read_unsigned(node, "size", std::numeric_limits<std::uint64_t>::max(), out.size) &&
         read_text(node, "sha256", out.sha256);
}

Json entry_to_json(const Entry& entry) {
  Json json = Json::object();
  json["path"] = entry.path;
  json["size"] = entry.size;
  json["sha256"] = entry.sha256;
  return json;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 60) return false;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return false;
  }
  const std::string_view offset = text.substr(std::min(at, text.size()));
  if (offset == "Z" || offset == "z") return true;
  int offset_hour = 0, offset_minute = 0;
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits(offset, 1, 2, offset_hour) &&
         offset[3] == ':' && digits(offset, 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Json manifest_to_json(const Manifest& manifest) {
  Json json = Json::object();
  json["backup_version"] = manifest.backup_version;
  json["product_id"] = manifest.product_id;
  json["backup_id"] = manifest.backup_id;
  json["created_at"] = manifest.created_at;
  json["app_version"] = manifest.app_version;
  json["schema_migrations"] = manifest.schema_migrations;
  json["company"] = manifest.company;
  json["backup_type"] = manifest.backup_type;
  json["platform"] = manifest.platform;
  json["database"] = entry_to_json(manifest.database);
  Json files = Json::array();
  for (const Entry& entry : manifest.files) files.push_back(entry_to_json(entry));
  json["files"] = std::move(files);
  json["total_files"] = manifest.total_files;
  json["total_bytes"] = manifest.total_bytes;
  return json;
}

Result<std::string, BackupError> write_manifest(const Manifest& manifest) {
  try {
    return manifest_to_json(manifest).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const std::exception&) {
    return fail(BackupError::Invalid);
  }
}

Result<Manifest, BackupError> read_manifest(std::string_view bytes) {
  const std::optional<Node> root = parse(bytes);
  if (!root || !has_exactly(*root, kManifestKeys)) return fail(BackupError::Invalid);

  Manifest manifest;
  std::uint64_t version = 0;
  if (!read_unsigned(*root, "backup_version", std::numeric_limits<std::uint32_t>::max(), version)) {
    return fail(BackupError::Invalid);
  }
  manifest.backup_version = static_cast<std::uint32_t>(version);
  if (!read_text(*root, "product_id", manifest.product_id) || !read_text(*root, "backup_id", manifest.backup_id) ||
      !read_text(*root, "created_at", manifest.created_at) ||
      !read_text(*root, "app_version", manifest.app_version) || !read_text(*root, "company", manifest.company) ||
      !read_text(*root, "backup_type", manifest.backup_type) || !read_text(*root, "platform", manifest.platform)) {
    return fail(BackupError::Invalid);
  }

  const Node* versions = root->find("schema_migrations");
  if (versions->kind != Node::Kind::Array) return fail(BackupError::Invalid);
  for (const Node& item : versions->values) {
    if (item.kind != Node::Kind::String) return fail(BackupError::Invalid);
    manifest.schema_migrations.push_back(item.text);
  }

  if (!read_entry(*root->find("database"), manifest.database)) return fail(BackupError::Invalid);
  const Node* files = root->find("files");
  if (files->kind != Node::Kind::Array) return fail(BackupError::Invalid);
  manifest.files.reserve(files->values.size());
  for (const Node& item : files->values) {
    Entry entry;
    if (!read_entry(item, entry)) return fail(BackupError::Invalid);
    manifest.files.push_back(std::move(entry));
  }

  constexpr std::uint64_t kAnyCount = std::numeric_limits<std::uint64_t>::max();
  if (!read_unsigned(*root, "total_files", kAnyCount, manifest.total_files) ||
      !read_unsigned(*root, "total_bytes", kAnyCount, manifest.total_bytes)) {
    return fail(BackupError::Invalid);
  }
  return manifest;
}

}  // namespace tavrel::backup
