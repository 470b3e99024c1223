/*
 * Pure string routines on POSIX path text: nothing touches the disk, and nothing resolves ".." or
 * links, so containment checks need canonical input.
 */
#include "platform/path_text.hpp"

namespace tavrel::platform {

bool has_nul_byte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::optional<PathSplit> split_file_name(std::string_view path) {
  std::string_view rest = path;
  // Set aside trailing separators and "." components: "/a/b.csv/" and "/a/b.csv/." name b.csv.
  for (;;) {
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    // Reached for "." alone or a path reducing to it, such as "./", which names no file.
    if (rest == ".") return std::nullopt;
    // Dropping only the dot leaves a trailing slash for the next round: "/a/b.csv/." becomes
    // "/a/b.csv/" and then "/a/b.csv".
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.") {
      rest.remove_suffix(1);
      continue;
    }
    break;
  }
  if (rest.empty() || rest == "/") return std::nullopt;
  const std::size_t slash = rest.rfind('/');
  PathSplit split;
  if (slash == std::string_view::npos) {
    split.name = std::string(rest);
  } else {
    split.name = std::string(rest.substr(slash + 1));
    std::string_view parent = rest.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // A parent emptied by the trim is the root: "/x" splits into parent "/" and name "x".
    split.parent = parent.empty() ? std::string("/") : std::string(parent);
  }
  if (split.name.empty() || split.name == "..") return std::nullopt;
  return split;
}

std::optional<std::string> file_extension(std::string_view file_name) {
  if (file_name == "..") return std::nullopt;
  const std::size_t dot = file_name.rfind('.');
  // A dot at position 0 marks a hidden name, not an extension: ".png" gives none, while "a.tar.gz"
  // gives "gz".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(file_name.substr(dot + 1));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool is_same_or_inside(std::string_view child, std::string_view root) {
  if (child == root) return true;
  if (root.empty() || child.size() <= root.size() || child.substr(0, root.size()) != root) return false;
  // A trailing slash on root, or a slash right after the prefix, keeps "/d/app2" out of "/d/app".
  return root.back() == '/' || child[root.size()] == '/';
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace tavrel::platform
