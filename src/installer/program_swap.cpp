#include "installer/program_swap.hpp"

#include "update/installer_launch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

namespace velmo::installer {

namespace fs = std::filesystem;

namespace {

std::string system_error(int error) { return std::strerror(error); }

std::string write_failure(const fs::path& path, int error) {
  return "Fehler beim Schreiben von " + path.string() + ": " + system_error(error);
}

// Creates `path` (which must not exist yet, and is never a symbolic link's
// target) with `content`, flushed to the disk before it counts as written.
std::optional<std::string> write_new_file(const fs::path& path, std::string_view content, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return write_failure(path, errno);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return write_failure(path, error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return write_failure(path, error);
  }
  if (::close(fd) != 0) return write_failure(path, errno);
  return std::nullopt;
}

std::optional<std::string> read_whole(const fs::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "Fehler beim Lesen von " + path.string() + ": " + system_error(errno);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return "Fehler beim Lesen von " + path.string() + ": " + system_error(error);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::nullopt;
}

// Copies one entry of the old program folder into the new one. A symbolic link
// is copied as the link itself, so nothing it points to is read or changed;
// devices, sockets and pipes are left behind.
std::optional<std::string> copy_entry(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return "Fehler beim Lesen von " + from.string() + ": " + system_error(errno);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(from, ec);
    if (ec || ::symlink(target.c_str(), to.c_str()) != 0) return write_failure(to, ec ? ec.value() : errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) return write_failure(to, errno);
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return "Fehler beim Lesen von " + from.string() + ": " + system_error(errno);
    std::optional<std::string> failure;
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if ((failure = copy_entry(from / name, to / name))) break;
    }
    ::closedir(dir);
    return failure;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  std::string content;
  if (auto failure = read_whole(from, content)) return failure;
  return write_new_file(to, content, st.st_mode & 07777);
}

std::string program_name_of(const std::string& path) { return path.substr(kProgramPrefix.size()); }

}  // namespace

bool wait_until_program_ended(const fs::path& dir, std::chrono::milliseconds bound) {
  std::set<std::string> programs;
  for (const auto name : {kProgramName, kWindowProgramName}) {
    programs.insert((dir / name).string());
    programs.insert((dir / name).string() + " (deleted)");
  }
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    bool running = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code link_error;
      const std::string exe = fs::read_symlink(entry.path() / "exe", link_error).string();
      if (!link_error && programs.count(exe)) {
        running = true;
        break;
      }
    }
    if (!running) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<std::string> replace_program_folder(const fs::path& dir, const std::vector<PayloadFile>& files) {
  struct stat st {};
  const bool exists = ::lstat(dir.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode))
    return "Der Programmordner " + dir.string() +
           " ist kein Ordner (oder ein symbolischer Link); er bleibt, wie er ist.";
  const fs::path parent = dir.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return write_failure(parent, ec.value());

  std::string pattern = (parent / ("." + dir.filename().string() + ".new-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return write_failure(parent, errno);
  const fs::path stage = pattern;
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    std::error_code ignored;
    fs::remove_all(stage, ignored);
    return reason;
  };

  std::set<std::string> ours;
  for (const auto& file : files) {
    if (file.path.rfind(kProgramPrefix, 0) != 0) continue;
    const std::string relative = program_name_of(file.path);
    ours.insert(relative.substr(0, relative.find('/')));
    const fs::path target = stage / relative;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(write_failure(target.parent_path(), ec.value()));
    if (auto failure = write_new_file(target, file.content, file.mode)) return fail(*failure);
  }
  if (!ours.count(std::string(kProgramName)))
    return fail("Die Installationsdatei enthält kein Programm. Bitte erneut herunterladen.");

  // What the old folder holds beyond the program (the portable flag, the data
  // folder, the user's own files) moves on with it.
  if (exists) {
    DIR* old = ::opendir(dir.c_str());
    if (!old) return fail("Fehler beim Lesen von " + dir.string() + ": " + system_error(errno));
    std::optional<std::string> failure;
    while (dirent* entry = ::readdir(old)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || ours.count(name)) continue;
      if ((failure = copy_entry(dir / name, stage / name))) break;
    }
    ::closedir(old);
    if (failure) return fail(*failure);
  }
  ::chmod(stage.c_str(), exists ? (st.st_mode & 07777) : 0755);

  if (!exists) {
    if (::rename(stage.c_str(), dir.c_str()) != 0) return fail(write_failure(dir, errno));
    return std::nullopt;
  }
  // One step: at every moment `dir` is either the whole old or the whole new program.
  if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return fail(write_failure(dir, errno));
    // A file system without the exchange: move the old folder aside, put the
    // new one in its place, and move the old one back if that fails.
    std::string aside_pattern = (parent / ("." + dir.filename().string() + ".old-XXXXXX")).string();
    if (!::mkdtemp(aside_pattern.data())) return fail(write_failure(parent, errno));
    const fs::path aside = fs::path(aside_pattern) / "old";
    if (::rename(dir.c_str(), aside.c_str()) != 0) {
      const int error = errno;
      fs::remove_all(aside_pattern, ec);
      return fail(write_failure(dir, error));
    }
    if (::rename(stage.c_str(), dir.c_str()) != 0) {
      const int error = errno;
      ::rename(aside.c_str(), dir.c_str());
      fs::remove_all(aside_pattern, ec);
      return fail(write_failure(dir, error));
    }
    fs::remove_all(aside_pattern, ec);
    return std::nullopt;
  }
  // The old program now sits where the new one was unpacked; remove_all never
  // follows a symbolic link, so only the old folder's own entries go.
  fs::remove_all(stage, ec);
  return std::nullopt;
}

std::optional<std::string> start_program(const fs::path& dir) {
  const fs::path program = dir / kProgramName;
  struct stat st {};
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "Das neue Programm fehlt in " + dir.string() + ".";
  if (auto error = update::start_detached(program, {}))
    return "Das neue Programm konnte nicht gestartet werden: " + *error;
  return std::nullopt;
}

}  // namespace velmo::installer
