#pragma once

#include "support/temp_dir.hpp"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmo::test {

// Root may write anywhere: what must meet a refusal runs as nobody.
inline constexpr uid_t kNobody = 65534;

// Runs `work` in a child that gave root up (when the test runs as root) after
// handing it `owned`; the child's exit status is `work`'s answer, 2 when root
// could not be given up, -1 when the child did not end normally.
template <class F>
int as_nobody(const std::filesystem::path& owned, F work) {
  if (::geteuid() == 0 && ::chown(owned.c_str(), kNobody, kNobody) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file system of `size` (for mount's size option, such as "16k") that fills up
// for real, mounted in a folder of its own where the test may mount (root in a
// container that allows it); unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    std::filesystem::create_directory(path_);
    mounted_ =
        std::system(("mount -t tmpfs -o size=" + size + " tmpfs " + path_.string() + " 2>/dev/null").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount " + path_.string()).c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  TempDir dir_;
  std::filesystem::path path_ = dir_ / "disk";
  bool mounted_ = false;
};

}  // namespace velmo::test
