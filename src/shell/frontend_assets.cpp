/*
 * Maps request paths from the app's own scheme to files in the embedded front end, and chooses a
 * content type for each. Any path that could leave the front-end root, or that names a directory,
 * falls back to the index page instead of failing.
 */
#include "shell/frontend_assets.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace tavrel::shell {

namespace {

constexpr const char* kIndex = "/index.html";

std::string lower(std::string_view text) {
  std::string out(text);
  // ASCII-only lowering, so ".PNG" matches ".png".
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string asset_path_for_request(std::string_view request_path) {
  if (request_path.empty() || request_path == "/" || request_path.front() != '/') return kIndex;
  // The explicit length 3 keeps the NUL in the set. A percent sign is refused so that encoded dots
  // or slashes cannot slip past the segment check.
  if (request_path.find_first_of(std::string_view("\\\0%", 3)) != std::string_view::npos) return kIndex;
  if (request_path.find("//") != std::string_view::npos) return kIndex;
  // Refuse "." and ".." segments.
  std::size_t start = 1;
  // The path is split on '/' from offset 1. "/a/../b" yields the segments "a", "..", "b", and the
  // ".." sends the request to the index. The `<=` also visits an empty final segment.
  while (start <= request_path.size()) {
    std::size_t end = request_path.find('/', start);
    if (end == std::string_view::npos) end = request_path.size();
    const std::string_view segment = request_path.substr(start, end - start);
    if (segment == "." || segment == "..") return kIndex;
    start = end + 1;
  }
  // A trailing slash names a directory, which has no file to serve.
  if (request_path.back() == '/') return kIndex;
  return std::string(request_path);
}

std::string content_type_for(std::string_view asset_path) {
  static constexpr std::array<std::pair<const char*, const char*>, 16> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  const std::size_t slash = asset_path.rfind('/');
  const std::size_t dot = asset_path.rfind('.');
  // Only a dot in the last path segment counts: "/img.d/logo" has no extension. "a.min.js" takes
  // ".js" from the last dot.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string extension = lower(asset_path.substr(dot));
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace tavrel::shell
