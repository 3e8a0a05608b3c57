/*
 * Reads a file in blocks of up to 64 KiB until read reports the end, and tells a missing file from
 * a failed read.
 */
#include "storage/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmo::storage {

FileRead read_whole_file(const std::filesystem::path& path) {
  const auto failed = [](int error) {
    return FileRead{FileRead::State::failed, {}, std::generic_category().message(error)};
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A default FileRead has the state missing. Any other error, such as denied permission, counts
    // as failed.
    if (errno == ENOENT) return {};
    return failed(errno);
  }
  FileRead file{FileRead::State::ok, {}, {}};
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return failed(error);
    }
    if (n == 0) break;
    file.content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return file;
}

}  // namespace velmo::storage
