// Stand-in for the legacy web-storage purge until its implementation lands: it removes nothing.
// Delete this file when src/platform/legacy_web_storage.cpp exists.

#include "platform/legacy_web_storage.hpp"

namespace tavrel::platform {

Status purge_legacy_web_storage(const std::filesystem::path& /*local_data_dir*/) { return {}; }

}  // namespace tavrel::platform
