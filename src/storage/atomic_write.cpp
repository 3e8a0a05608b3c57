#include "storage/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace velmo::storage {

namespace fs = std::filesystem;

namespace {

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
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

fs::path temporary_path(const fs::path& target, long pid, unsigned long n) {
  fs::path temp = target;
  temp.replace_extension("tmp." + std::to_string(pid) + "." + std::to_string(n));
  return temp;
}

std::optional<std::string> atomic_write(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(dir, ec);
  if (ec) return ec.message();

  const fs::path temp = temporary_path(target, static_cast<long>(::getpid()), ++write_counter);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return system_text(errno);

  int error = 0;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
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
