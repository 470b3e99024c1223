#pragma once

// Checks on path text that touch nothing on disk.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::platform {

bool has_nul_byte(std::string_view path);
// Absolute on this platform: begins with "/".
bool is_absolute_path(std::string_view path);

// The last component of a path, with trailing separators and "." components set aside, and what
// stands before it. No name when the path is empty, the root, or ends in "..".
struct PathSplit {
  std::string parent;  // may be empty for a one-component relative path
  std::string name;
};
std::optional<PathSplit> split_file_name(std::string_view path);

// The text after the last full stop of a file name. None for a name without a full stop, a name
// whose only full stop is its first character (".png") and "..". A name ending in a full stop has
// an empty extension.
std::optional<std::string> file_extension(std::string_view file_name);

std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether the canonical path `child` is `root` itself or lies below it, comparing whole components
// ("/d/app2" is not inside "/d/app"). Both must be canonical.
bool is_same_or_inside(std::string_view child, std::string_view root);

// Joins a folder and a name with one separator.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace tavrel::platform
