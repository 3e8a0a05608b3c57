#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmo::storage {

// What the directory rules depend on, so tests can state it instead of the process.
struct PathEnvironment {
  std::filesystem::path program_dir;
  std::function<std::optional<std::string>(const char*)> getenv;

  // The running process: the executable's directory and the real environment.
  static PathEnvironment current();
};

// On when `portable.flag` beside the executable is a regular file. Read anew on
// every call: nothing is cached.
bool portable_mode(const PathEnvironment& env);

// `data` beside the executable in portable mode, else VelmoPendix under
// $XDG_CONFIG_HOME (or ~/.config); with neither variable set, the program directory.
std::filesystem::path app_data_dir(const PathEnvironment& env);

// Per-user local data of the application ($XDG_DATA_HOME or ~/.local/share, then
// the application id). Never inside the portable folder.
std::filesystem::path local_data_dir(const PathEnvironment& env);

}  // namespace velmo::storage
