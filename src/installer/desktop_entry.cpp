#include "installer/desktop_entry.hpp"

#include "installer/program_swap.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace velmo::installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSharePrefix = "share/";

std::string write_failure(const fs::path& path, int error) {
  return "Fehler beim Schreiben von " + path.string() + ": " + std::strerror(error);
}

// Writes a temporary file beside `target` and renames it over the target, so
// the menu never sees half a file and a link in the target's place is replaced,
// not followed.
std::optional<std::string> replace_file(const fs::path& target, std::string_view content, mode_t mode) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return write_failure(target.parent_path(), ec.value());
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return write_failure(target, errno);
  std::size_t done = 0;
  int error = 0;
  while (done < content.size() && !error) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR)
      error = errno;
    else if (n == 0)
      error = EIO;
  }
  if (!error && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return write_failure(target, error);
  }
  return std::nullopt;
}

std::string quoted_for_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

fs::path program_folder_in(const fs::path& prefix) { return prefix / "lib" / kProgramName; }

std::string with_exec_line(const std::string& desktop_entry, const fs::path& program) {
  std::istringstream in(desktop_entry);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("Exec=", 0) == 0) line = "Exec=" + quoted_for_exec(program.string());
    out += line + "\n";
  }
  return out;
}

std::optional<std::string> install_desktop_files(const fs::path& prefix, const std::vector<PayloadFile>& files) {
  const fs::path program = program_folder_in(prefix) / kProgramName;
  for (const auto& file : files) {
    if (file.path.rfind(kSharePrefix, 0) != 0) continue;
    const fs::path target = prefix / file.path;
    const bool entry = target.extension() == ".desktop";
    if (auto failure = replace_file(target, entry ? with_exec_line(file.content, program) : file.content, 0644))
      return failure;
  }
  // bin/velmo-chat for starting it from a terminal: a new link renamed over the old.
  const fs::path link = prefix / "bin" / kProgramName;
  std::error_code ec;
  fs::create_directories(link.parent_path(), ec);
  if (ec) return write_failure(link.parent_path(), ec.value());
  const fs::path temp = link.parent_path() / ("." + std::string(kProgramName) + ".link");
  ::unlink(temp.c_str());
  const fs::path relative = fs::path("..") / "lib" / kProgramName / kProgramName;
  if (::symlink(relative.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), link.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return write_failure(link, error);
  }
  return std::nullopt;
}

}  // namespace velmo::installer
