#include "platform/data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

class DataProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrel-dp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "config" / "com.tavrel.orvanta";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  fs::path root_;
  fs::path folder_;
};

TEST_F(DataProtectionTest, RoundTripsAndCreatesAPrivateKeyOnce) {
  const std::string secret = "0f4e2c1a-6b7d-4e8f-9a0b-1c2d3e4f5a6b";
  auto sealed = protect_with_key_folder(folder_, secret);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed->find(secret), std::string::npos);
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(mode_of(folder_ / kProtectionKeyFileName), 0600u);
  EXPECT_EQ(fs::file_size(folder_ / kProtectionKeyFileName), kProtectionKeyBytes);
  auto opened = unprotect_with_key_folder(folder_, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, secret);

  // Two seals of the same bytes differ (fresh nonce); both open.
  auto again = protect_with_key_folder(folder_, secret);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, *sealed);
  EXPECT_EQ(unprotect_with_key_folder(folder_, *again).value(), secret);

  // Empty input is allowed both ways.
  auto empty = protect_with_key_folder(folder_, "");
  ASSERT_TRUE(empty.ok());
  auto empty_opened = unprotect_with_key_folder(folder_, *empty);
  ASSERT_TRUE(empty_opened.ok());
  EXPECT_TRUE(empty_opened->empty());
  // Only the key file is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, RefusesBlobsItDidNotSeal) {
  auto sealed = protect_with_key_folder(folder_, "token bytes");
  ASSERT_TRUE(sealed.ok());
  std::string tampered = *sealed;
  tampered.back() = static_cast<char>(tampered.back() ^ 1);
  std::string bad_magic = *sealed;
  bad_magic[0] = 'X';
  const std::string cases[] = {tampered, bad_magic, sealed->substr(0, 10), "", "token bytes"};
  for (const auto& blob : cases) {
    auto opened = unprotect_with_key_folder(folder_, blob);
    EXPECT_FALSE(opened.ok());
  }
  // Another user's (another folder's) key cannot open it.
  auto elsewhere = unprotect_with_key_folder(root_ / "other" / "com.tavrel.orvanta", *sealed);
  ASSERT_FALSE(elsewhere.ok());
  EXPECT_EQ(elsewhere.error().code, EBADMSG);
}

TEST_F(DataProtectionTest, NeverFollowsLinksNorTrustsAnExposedKey) {
  // A link in place of the folder.
  fs::create_directories(root_ / "real");
  fs::create_directories(folder_.parent_path());
  fs::create_directory_symlink(root_ / "real", folder_);
  EXPECT_FALSE(protect_with_key_folder(folder_, "x").ok());
  EXPECT_FALSE(fs::exists(root_ / "real" / kProtectionKeyFileName));
  fs::remove(folder_);

  // A link in place of the key file.
  fs::create_directories(folder_);
  {
    std::ofstream(root_ / "planted.key", std::ios::binary) << std::string(kProtectionKeyBytes, 'k');
  }
  fs::create_symlink(root_ / "planted.key", folder_ / kProtectionKeyFileName);
  EXPECT_FALSE(protect_with_key_folder(folder_, "x").ok());
  fs::remove(folder_ / kProtectionKeyFileName);

  // A key file others can read, or of the wrong size, is not used (and not replaced).
  auto sealed = protect_with_key_folder(folder_, "x");
  ASSERT_TRUE(sealed.ok());
  ::chmod((folder_ / kProtectionKeyFileName).c_str(), 0644);
  EXPECT_FALSE(unprotect_with_key_folder(folder_, *sealed).ok());
  ::chmod((folder_ / kProtectionKeyFileName).c_str(), 0600);
  EXPECT_TRUE(unprotect_with_key_folder(folder_, *sealed).ok());
  fs::resize_file(folder_ / kProtectionKeyFileName, 16);
  EXPECT_FALSE(protect_with_key_folder(folder_, "x").ok());
  EXPECT_EQ(fs::file_size(folder_ / kProtectionKeyFileName), 16u);

  // A folder open to others is closed to the owner alone before use.
  const fs::path loose = root_ / "loose" / "com.tavrel.orvanta";
  fs::create_directories(loose);
  ::chmod(loose.c_str(), 0755);
  EXPECT_TRUE(protect_with_key_folder(loose, "x").ok());
  EXPECT_EQ(mode_of(loose), 0700u);
}

TEST_F(DataProtectionTest, DefaultFolderFollowsXdgConfigHome) {
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  auto sealed = protect("abc");
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(fs::exists(folder_ / kProtectionKeyFileName));
  EXPECT_EQ(unprotect(*sealed).value(), "abc");
  // A plain file where the folder should be: a failure, never clear text.
  ::setenv("XDG_CONFIG_HOME", (root_ / "blocked").c_str(), 1);
  { std::ofstream(root_ / "blocked") << "not a folder"; }
  EXPECT_FALSE(protect("abc").ok());
  if (previous != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace tavrel::platform
