#pragma once

// The modes of what the application keeps in its data directory, which is private to its user:
// the folder and every folder under it 0700, every file (the database with its "-wal" and "-shm",
// the instance lock, managed files) 0600, whatever the umask. An installation made before these
// modes is tightened at start-up.

#include <filesystem>

#include "core/result.hpp"

namespace tavrel::platform {

inline constexpr std::filesystem::perms kPrivateFolderPerms = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFilePerms =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates `folder` and every missing folder on the way to it, each 0700 whatever the umask; an
// existing folder is left as it is (see tighten_private_tree). A folder made here is never followed
// through a link. Fails with the system's text.
Status create_private_folder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 whatever the umask, unless it exists already (a link is never
// followed or replaced). Fails with the system's text.
Status create_private_file(const std::filesystem::path& file);

// Takes every group and other permission away from `root` and from every folder and file under
// it; the owner's own bits stay (a file its user made read-only stays read-only). `root` may be a
// link to a folder; links under it are neither followed nor changed, and folders of another file
// system are left alone. An entry that goes away meanwhile is skipped. Fails with a text naming
// the path that could not be changed.
Status tighten_private_tree(const std::filesystem::path& root);

// The file left in a folder once tighten_private_tree has passed over all of it.
inline constexpr const char* kPrivateModesMarkerName = "private-modes.done";

// Keeps `root` private at start-up at a cost that does not grow with what it holds. The whole tree
// is tightened (tighten_private_tree) and the marker file written (0600) when the marker is missing
// or unsound (not a plain file of this user with mode 0600 and the expected bytes) or when an entry
// directly in `root` is found open to group or others; otherwise only `root` and its own entries
// are checked. Whatever replaces entries of `root` wholesale (a restore) removes the marker first.
Status keep_private_tree(const std::filesystem::path& root);

// What a file left beside the database may hold: nothing that a reader needs (the "-shm"), or
// committed data (the "-wal").
enum class LeftContent { Nothing, Data };

// Removes `file` when it exists but cannot be opened for reading and writing (its mode, or a link
// in its place). A file that may hold data goes only when it is empty. Succeeds when the file is
// missing, usable or removed; fails with a text naming the file otherwise.
Status remove_if_not_writable(const std::filesystem::path& file, LeftContent content);

}  // namespace tavrel::platform
