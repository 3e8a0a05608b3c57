/*
 * Replaces a file so that readers find either the old or the new content. atomic_write writes and
 * syncs a temporary beside the target, then renames it over the target. A process that dies in
 * between can leave its temporary behind; remove_stale_temporaries finds those by the name that
 * temporary_path builds, so the two must change together.
 */
#include "storage/atomic_write.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace velmo::storage {

namespace fs = std::filesystem;

namespace {

// Keeps the names apart when one process writes repeatedly or from several threads.
std::atomic<unsigned long> write_counter{0};

std::string system_text(int error) { return std::generic_category().message(error); }

// Writes everything, retrying after interrupted or partial writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After 4 of 10 bytes were taken, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

fs::path temporary_path(const fs::path& target, long pid, unsigned long n) {
  fs::path temp = target;
  // With pid 1234 and n 7, "window_state.json" becomes "window_state.tmp.1234.7" in the same
  // directory.
  temp.replace_extension("tmp." + std::to_string(pid) + "." + std::to_string(n));
  return temp;
}

std::size_t remove_stale_temporaries(const fs::path& dir) {
  const auto number = [](std::string_view digits) -> std::optional<long> {
    // At most nine digits, so the number fits a pid_t and stol can't overflow.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return std::stol(std::string(digits));
  };
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // {stem}.tmp.{pid}.{n}
    const std::size_t counter_dot = name.rfind('.');
    const std::size_t pid_dot = counter_dot == std::string::npos ? std::string::npos : name.rfind('.', counter_dot - 1);
    // In "window_state.tmp.1234.7" the last dots are at 16 and 21, and ".tmp" starts at 12.
    if (pid_dot == std::string::npos || pid_dot < 4 || name.compare(pid_dot - 4, 4, ".tmp") != 0) continue;
    const auto pid = number(std::string_view(name).substr(pid_dot + 1, counter_dot - pid_dot - 1));
    // kill takes 0 as the caller's own process group, so that value must not get through.
    if (!pid || !number(std::string_view(name).substr(counter_dot + 1)) || *pid <= 0) continue;
    // Signal 0 only tests whether the process exists; EPERM means it does, under another user. A
    // running process thus keeps its temporaries.
    if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno == EPERM) continue;
    std::error_code status_error;
    // is_regular_file follows links, so links need their own test.
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    if (fs::remove(it->path(), status_error)) ++removed;
  }
  return removed;
}

std::optional<std::string> atomic_write(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  // A bare file name has an empty parent, which can't be created or opened.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(dir, ec);
  if (ec) return ec.message();

  const fs::path temp = temporary_path(target, static_cast<long>(::getpid()), ++write_counter);
  // O_EXCL refuses an existing file. The mode moves to the target with the rename, leaving it
  // readable by its owner only.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return system_text(errno);

  int error = 0;
  // Synced before the rename, so that after a crash the target's name doesn't lead to data that
  // never reached the disk.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  // The first error was stored above, so the clean-up can't overwrite it through errno.
  if (error != 0) {
    ::unlink(temp.c_str());
    return system_text(error);
  }

  // Make the rename itself durable; a failure here loses nothing already replaced.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return std::nullopt;
}

}  // namespace velmo::storage
