#include "platform/process_info.hpp"

#include <sys/utsname.h>

#include <system_error>

namespace velmo::platform {

std::filesystem::path program_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return ".";
  return exe.parent_path();
}

std::string machine_arch() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return names.machine;
}

}  // namespace velmo::platform
