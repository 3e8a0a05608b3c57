#include "storage/atomic_write.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::storage {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicWrite, TemporaryNameReplacesTheExtension) {
  EXPECT_EQ(temporary_path("/d/config.json", 42, 7), fs::path("/d/config.tmp.42.7"));
  EXPECT_EQ(temporary_path("/d/window_state.json", 1, 1), fs::path("/d/window_state.tmp.1.1"));
}

TEST(AtomicWrite, CreatesParentsAndReplacesTheFileForTheUserAlone) {
  test::TempDir dir;
  const auto target = dir / "a/b/config.json";
  ASSERT_EQ(atomic_write(target, "old"), std::nullopt);
  ASSERT_EQ(atomic_write(target, "new"), std::nullopt);
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"config.json"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicWrite, AFailedRenameKeepsTheOldFileAndLeavesNoTemporary) {
  test::TempDir dir;
  // A directory in the target's place cannot be replaced by a file.
  fs::create_directories(dir / "config.json/inner");
  const auto error = atomic_write(dir / "config.json", "text");
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
  EXPECT_TRUE(fs::is_directory(dir / "config.json/inner"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(AtomicWrite, AReadOnlyDirectoryReportsTheErrorAndKeepsTheOldFile) {
  test::TempDir dir;
  test::write_text(dir / "config.json", "old");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_TRUE(atomic_write(dir / "config.json", "new").has_value());
  } else {
    // Root writes into read-only directories: the write runs in a child that gave
    // root up for the unprivileged user owning the directory.
    const int status =
        test::as_nobody(dir.path(), [&dir] { return atomic_write(dir / "config.json", "new").has_value() ? 1 : 0; });
    ASSERT_NE(status, 2) << "could not give up root";
    EXPECT_EQ(status, 1) << "the write into a read-only directory succeeded";
  }
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(test::read_text(dir / "config.json"), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(AtomicWrite, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  // /dev/full accepts the open but fails every write with ENOSPC; a bind of a
  // directory onto it is not possible, so a file system that is really full is
  // reached through a tiny tmpfs only where mounting is allowed.
  test::SmallDisk disk("16k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  test::write_text(disk / "config.json", "old");
  const auto error = atomic_write(disk / "config.json", std::string(64 * 1024, 'x'));
  EXPECT_TRUE(error.has_value());
  EXPECT_EQ(test::read_text(disk / "config.json"), "old");
  EXPECT_EQ(names_in(disk.path()), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace velmo::storage
