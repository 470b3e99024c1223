#include "core/strict_json.hpp"

#include <exception>
#include <utility>

#include "core/json.hpp"

namespace tavrel::core {

namespace {

using Node = StrictJsonNode;

// SAX handler building a node tree; stops at a key given twice or past the allowed depth.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit TreeBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(Node{}); }
  bool boolean(bool) { return add(Node{}); }
  bool number_integer(number_integer_t value) {
    Node node;
    node.kind = Node::Kind::Integer;
    node.integer = value;
    return add(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) {
    Node node;
    node.kind = Node::Kind::Unsigned;
    node.unsigned_integer = value;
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
  // Places a value where the parser is: the root, the member whose key was just read, or an array item.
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
    if (stack_.size() >= max_depth_) return false;
    Node node;
    node.kind = kind;
    stack_.push_back(place(std::move(node)));
    return true;
  }

  std::size_t max_depth_;
  Node root_;
  bool has_root_ = false;
  bool awaiting_value_ = false;
  std::vector<Node*> stack_;
};

}  // namespace

const StrictJsonNode* StrictJsonNode::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return &values[i];
  }
  return nullptr;
}

std::optional<StrictJsonNode> parse_strict_json(std::string_view text, std::size_t max_depth) {
  // The parser would skip a leading byte-order mark and stop reading at a NUL byte; neither is
  // whitespace, and a raw NUL is never part of a JSON text (an escaped one inside a string is).
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  TreeBuilder builder(max_depth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return std::move(builder.root());
}

bool read_text_member(const StrictJsonNode& object, std::string_view key, std::string& out) {
  const StrictJsonNode* value = object.find(key);
  if (value == nullptr || value->kind != StrictJsonNode::Kind::String) return false;
  out = value->text;
  return true;
}

}  // namespace tavrel::core
