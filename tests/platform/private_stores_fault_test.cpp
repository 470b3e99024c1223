// The protection key file and the installation identifier are written through the file layer's
// atomic write: an I/O fault at any of its steps is reported and leaves no temporary file and no
// half-written file behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/data_protection.hpp"
#include "platform/file_system.hpp"
#include "platform/installation_id.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

struct PrivateStore {
  const char* label;
  const char* file_name;
  std::uintmax_t full_size;
  std::function<bool(const fs::path&)> create;
};

const std::vector<PrivateStore>& stores() {
  static const std::vector<PrivateStore> all = {
      {"protection key", kProtectionKeyFileName, kProtectionKeyBytes,
       [](const fs::path& folder) { return protect_with_key_folder(folder, "secret").ok(); }},
      {"installation identifier", kInstallationIdFile, 37,
       [](const fs::path& folder) { return load_or_create_installation_id(folder).ok(); }},
  };
  return all;
}

class PrivateStoreFaultTest : public ::testing::Test {
 protected:
  void TearDown() override { disarm_file_faults(); }
  fs::path fresh_folder() { return root_ / ("config-" + std::to_string(++folders_)); }

  // The folder holds nothing but, perhaps, the store's file written in full.
  static void expect_nothing_half_written(const fs::path& folder, const PrivateStore& store, const std::string& when) {
    if (!fs::exists(folder)) return;
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename(), store.file_name) << store.label << " " << when << ": left " << entry.path();
      if (entry.path().filename() == store.file_name) {
        EXPECT_EQ(entry.file_size(), store.full_size) << store.label << " " << when;
      }
    }
  }

  test_support::TempDir root_;
  int folders_ = 0;
};

TEST_F(PrivateStoreFaultTest, AFaultAtEachStepIsReportedAndLeavesNoHalfWrittenFile) {
  for (const PrivateStore& store : stores()) {
    // Every fallible step of the first write, counted.
    const fs::path counted = fresh_folder();
    arm_file_faults({});
    ASSERT_TRUE(store.create(counted)) << store.label;
    const std::uint64_t steps = file_operations_since_armed();
    disarm_file_faults();
    // Temporary file opened, written, synced, renamed; folder opened and synced.
    ASSERT_GE(steps, 6u) << store.label << " is not written through the file layer";

    for (std::uint64_t step = 1; step <= steps; ++step) {
      const std::string when = "with a fault at step " + std::to_string(step);
      const fs::path folder = fresh_folder();
      {
        FileFaultPlan plan;
        plan.fail_at = step;
        plan.error = EIO;
        ScopedFileFaults faults(plan);
        EXPECT_FALSE(store.create(folder)) << store.label << " " << when << " was not reported";
      }
      expect_nothing_half_written(folder, store, when);
      // Without the fault, the same folder gets (or keeps) a whole, usable file.
      EXPECT_TRUE(store.create(folder)) << store.label << " after a fault at step " << step;
      expect_nothing_half_written(folder, store, "after a fault at step " + std::to_string(step));
      EXPECT_EQ(fs::file_size(folder / store.file_name), store.full_size) << store.label << " " << when;
    }
  }
}

}  // namespace
}  // namespace tavrel::platform
