#include "storage/atomic_write.hpp"
#include "support/temp_dir.hpp"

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
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      ::_exit(atomic_write(dir / "config.json", "new").has_value() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write into a read-only directory succeeded";
  }
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(test::read_text(dir / "config.json"), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(AtomicWrite, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  // /dev/full accepts the open but fails every write with ENOSPC; a bind of a
  // directory onto it is not possible, so a file system that is really full is
  // reached through a tiny tmpfs only where mounting is allowed.
  test::TempDir dir;
  const auto mount_point = dir / "full";
  fs::create_directory(mount_point);
  const std::string mount = "mount -t tmpfs -o size=16k tmpfs " + mount_point.string() + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
  test::write_text(mount_point / "config.json", "old");
  const auto error = atomic_write(mount_point / "config.json", std::string(64 * 1024, 'x'));
  EXPECT_TRUE(error.has_value());
  EXPECT_EQ(test::read_text(mount_point / "config.json"), "old");
  EXPECT_EQ(names_in(mount_point), std::vector<std::string>{"config.json"});
  std::system(("umount " + mount_point.string()).c_str());
}

}  // namespace
}  // namespace velmo::storage
