#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace tavrel::platform {

// One-time removal of the web view's legacy local storage under the local application-data
// folder, recorded by a completion marker. Refuses links and mount-point crossings on the way.
// Errors: "Legacy storage cleanup refused an unsafe path." or the operating system's text.
Status purge_legacy_web_storage(const std::filesystem::path& local_data_dir);

}  // namespace tavrel::platform
