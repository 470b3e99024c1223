/*
 * Validates the page's file-dialog arguments into a FileDialogRequest and shapes the native
 * dialog's result back into the page's answer. Parsing refuses the whole call at the first wrong
 * type, using one error prefix. complete_save_path and extension_pattern are the rules the GTK
 * dialog code applies: adding the chosen filter's extension to a bare save name, and matching
 * extensions in any letter case.
 */
#include "shell/dialog_options.hpp"

#include <cctype>

#include "core/bounded_json.hpp"

namespace tavrel::shell {

namespace {

// The nesting depth allowed in the arguments; the expected shape goes args → options → filters →
// entry → extensions.
constexpr std::size_t kOptionsDepth = 8;

Failure<std::string> invalid(std::string_view detail) {
  return fail("invalid args `options` for command `dialog`: " + std::string(detail));
}

// Text containing NUL is refused because these strings reach GTK as C strings, where a NUL would
// cut them short.
bool valid_text(const std::string& text) { return text.find('\0') == std::string::npos; }

}  // namespace

Result<invoke::FileDialogRequest> parse_dialog_arguments(std::string_view json_text,
                                                         invoke::FileDialogRequest::Kind kind) {
  const auto parsed = parse_bounded<Json>(json_text, kOptionsDepth);
  if (!parsed) return invalid("the arguments are not JSON");
  const Json& args = *parsed;
  if (!args.is_object()) return invalid("the arguments are not an object");

  invoke::FileDialogRequest request;
  request.kind = kind;
  const auto found = args.find("options");
  // Missing or null options give a request with only `kind` set.
  if (found == args.end() || found->is_null()) return request;
  const Json& options = *found;
  if (!options.is_object()) return invalid("expected an object");

  const auto text = [&](const char* key, std::optional<std::string>& out) -> Status {
    const auto it = options.find(key);
    // A missing or null key leaves `out` untouched, so the request's defaults stand.
    if (it == options.end() || it->is_null()) return {};
    if (!it->is_string() || !valid_text(it->get<std::string>())) return invalid(std::string(key) + " must be a text");
    out = it->get<std::string>();
    return {};
  };
  const auto flag = [&](const char* key, bool& out) -> Status {
    const auto it = options.find(key);
    if (it == options.end() || it->is_null()) return {};
    if (!it->is_boolean()) return invalid(std::string(key) + " must be a boolean");
    out = it->get<bool>();
    return {};
  };

  std::optional<std::string> title;
  if (auto s = text("title", title); !s) return fail(s.error());
  request.title = title.value_or("");
  if (auto s = text("defaultPath", request.default_path); !s) return fail(s.error());
  if (auto s = flag("multiple", request.multiple); !s) return fail(s.error());
  if (auto s = flag("directory", request.directory); !s) return fail(s.error());
  // A save dialog picks one file, so a page asking for multiple or directory is overridden rather
  // than refused.
  if (kind == invoke::FileDialogRequest::Kind::Save) {
    request.multiple = false;
    request.directory = false;
  }

  if (const auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
    if (!filters->is_array()) return invalid("filters must be a list");
    for (const Json& entry : *filters) {
      if (!entry.is_object()) return invalid("a filter must be an object");
      invoke::FileFilter filter;
      const auto name = entry.find("name");
      if (name == entry.end() || !name->is_string() || !valid_text(name->get<std::string>())) {
        return invalid("a filter needs a name");
      }
      filter.name = name->get<std::string>();
      const auto extensions = entry.find("extensions");
      // An empty extensions list is accepted; that filter then matches nothing.
      if (extensions == entry.end() || !extensions->is_array()) return invalid("a filter needs a list of extensions");
      for (const Json& extension : *extensions) {
        if (!extension.is_string() || !valid_text(extension.get<std::string>())) {
          return invalid("an extension must be a text");
        }
        filter.extensions.push_back(extension.get<std::string>());
      }
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

Json dialog_answer(const invoke::FileDialogRequest& request, const std::optional<std::vector<std::string>>& paths) {
  // Both a cancel (nullopt) and an empty selection read as null on the page.
  if (!paths || paths->empty()) return nullptr;
  if (request.kind == invoke::FileDialogRequest::Kind::Open && request.multiple) return Json(*paths);
  // Save, and open without `multiple`, send only the first path.
  return Json(paths->front());
}

std::string complete_save_path(const std::string& path, const std::vector<invoke::FileFilter>& filters,
                               std::optional<std::size_t> filter) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // A dot after the first character of the name marks an extension (".profile" has none).
  if (name.empty() || name.find('.', 1) != std::string_view::npos) return path;
  const std::size_t index = filter.value_or(0);
  // With no filter chosen, index 0 is used. An out-of-range index, or a filter without extensions,
  // leaves the path as typed.
  if (index >= filters.size() || filters[index].extensions.empty()) return path;
  const std::string& extension = filters[index].extensions.front();
  // Wildcard or slash-bearing extensions cannot be added to a name. With [{csv}] and no chosen
  // filter, "/home/u/report" becomes "/home/u/report.csv".
  if (extension.empty() || extension == "*" || extension.find_first_of("*?/") != std::string::npos) return path;
  return path + "." + extension;
}

std::string extension_pattern(std::string_view extension) {
  if (extension == "*" || extension.empty()) return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      // Dots and other characters pass through: "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace tavrel::shell
