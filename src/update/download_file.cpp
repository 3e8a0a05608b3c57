/*
 * Stores a download on disk in a folder private to the user. The folder is prepared first; a
 * PartialFile is then created, written in order and finished, and its destructor closes the
 * descriptor if finish was not reached. Failures come back as text, an empty optional means
 * success.
 */
#include "update/download_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmo::update {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::optional<std::string> prepare_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) return ec.message();
  // An existing entry is accepted here and judged by the lstat below, which does not follow a
  // symbolic link.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_text(errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return system_text(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return "Der Update-Ordner " + folder.string() + " gehört nicht diesem Benutzer.";
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return system_text(errno);
  return std::nullopt;
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> PartialFile::create(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd_ < 0) return system_text(errno);
  return std::nullopt;
}

std::optional<std::string> PartialFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text(errno);
    }
    // write may take fewer bytes than offered; the loop continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> PartialFile::finish() {
  std::optional<std::string> error;
  if (::fsync(fd_) != 0) error = system_text(errno);
  if (::close(fd_) != 0 && !error) error = system_text(errno);
  // Keeps the destructor from closing the number a second time.
  fd_ = -1;
  return error;
}

}  // namespace velmo::update
