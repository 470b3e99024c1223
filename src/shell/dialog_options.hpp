#pragma once

// The page's file-dialog calls ("plugin:dialog|open" / "plugin:dialog|save") as plain logic:
// their arguments, their answers, and the rules the native dialog needs (filters in any letter
// case, the filter's extension added to a typed name that has none).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "invoke/shell_services.hpp"

namespace tavrel::shell {

// Reads {"options": {title, defaultPath, filters: [{name, extensions}], multiple, directory}}.
// Every option may be missing; a wrong type is refused with a text.
Result<invoke::FileDialogRequest> parse_dialog_arguments(std::string_view json_text,
                                                         invoke::FileDialogRequest::Kind kind);

// The page's answer: null when cancelled; open gives a path, or a list with `multiple`; save a path.
Json dialog_answer(const invoke::FileDialogRequest& request, const std::optional<std::vector<std::string>>& paths);

// A save path with the chosen filter's first extension added when the typed file name has none.
// `filter` is the index of the filter chosen in the dialog (the first one when none was).
std::string complete_save_path(const std::string& path, const std::vector<invoke::FileFilter>& filters,
                               std::optional<std::size_t> filter);

// A glob pattern matching the extension in any letter case ("csv" → "*.[cC][sS][vV]").
std::string extension_pattern(std::string_view extension);

}  // namespace tavrel::shell
