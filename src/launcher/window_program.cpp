/*
 * Locates the window program in the launcher's own folder and replaces the running process with it
 * through execv().
 */
#include "launcher/window_program.hpp"

#include "bootstrap/program_names.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velmo::launcher {

std::filesystem::path window_program_beside(const std::filesystem::path& self) {
  return self.parent_path() / bootstrap::kWindowProgramName;
}

std::string become(const std::filesystem::path& program, int argc, char** argv) {
  std::vector<char*> arguments;
  std::string name = program.string();
  arguments.push_back(name.data());
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  // execv() finds the end of the list by this null pointer. The entries only borrow from name and
  // argv, which outlive the call.
  arguments.push_back(nullptr);
  ::execv(name.c_str(), arguments.data());
  return "Das Programm " + name + " konnte nicht gestartet werden (" + std::strerror(errno) + ").";
}

}  // namespace velmo::launcher
