/*
 * Builds the installer's command line and launches it through posix_spawn. The arguments go over
 * as an array, one string per entry, so spaces in the program directory need no quoting; the child
 * receives this process's environment. Success means only that the process was created, since its
 * exit status is not collected.
 */
#include "update/installer_launch.hpp"

#include <signal.h>
#include <spawn.h>
#include <system_error>

extern char** environ;

namespace velmo::update {

std::vector<std::string> installer_arguments(bool portable, const std::filesystem::path& program_dir) {
  return {"/UPDATE", std::string("/MODE=") + (portable ? "portable" : "standard"), "/D=" + program_dir.string()};
}

std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) {
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program.string());
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into these strings, so storage must neither grow nor be destroyed before the
  // spawn.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  // Its own session, so it outlives us; default signal handling and an empty
  // mask, whatever this process changed.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // The two signal sets above take effect only through their flags here.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Sockets of the network runtime are not all close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid;
  // posix_spawn returns the error number itself rather than setting errno, and takes the path as
  // given without a PATH search.
  const int error = posix_spawn(&pid, storage[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return std::error_code(error, std::generic_category()).message();
  return std::nullopt;
}

}  // namespace velmo::update
