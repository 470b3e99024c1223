#pragma once

// The folders of the managed copies under the data directory ("assets/documents/<employee id>",
// "assets/employees").

#include <string>

namespace tavrel::employees {

// Creates `folder` with every missing parent, private to the user. A folder that exists already is
// fine; a file, a link or anything else standing at that name means the folder cannot be created.
// False when it cannot.
bool make_managed_folder(const std::string& folder);

}  // namespace tavrel::employees
