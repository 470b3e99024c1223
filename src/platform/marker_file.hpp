#pragma once

// Marker files: a small file whose presence, with its exact bytes, records that a one-time pass
// over a folder has finished.

#include <string_view>

namespace tavrel::platform {

enum class MarkerOwnership {
  AnyOwnerAndMode,  // only the kind and the bytes count
  PrivateToUser,    // the file must also be this user's, with mode 0600 exactly
};

// Whether the folder open as `folder_fd` holds a sound marker `name`: a plain file (never followed
// through a link) holding exactly `text`, owned as `ownership` asks.
bool has_marker_file(int folder_fd, const char* name, std::string_view text, MarkerOwnership ownership);

// Creates the marker `name` new (it must not exist) in the folder open as `folder_fd`, mode 0600
// whatever the umask, writes `text` whole and syncs it and the folder. On a failure the marker is
// removed again. Answers 0 or the errno of the failure.
int write_marker_file(int folder_fd, const char* name, std::string_view text);

}  // namespace tavrel::platform
