#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::installer {

// Exit codes, so a caller can tell the failures apart.
enum ExitCode : int {
  kInstalled = 0,
  kBadArguments = 2,
  kDamaged = 3,
  kStillRunning = 4,
  kNotReplaced = 5,
  kNotStarted = 6,
};

struct InstallerEnvironment {
  std::string_view self;  // the whole installer file, payload and all
  std::function<std::optional<std::string>(const char*)> getenv;
  std::function<void(const std::string&)> say;  // a line for the user
  // What the program needs of the system, offered before anything is written.
  std::function<void()> offer_dependencies;
};

// Everything the installer does for its command line (without the program's
// name). With "/UPDATE", "/MODE=standard|portable" and "/D=<program folder>" it
// replaces that folder and starts the new program; without "/UPDATE" it installs
// into "/PREFIX=<folder>" or ~/.local. "/WAIT=<seconds>" bounds the wait for the
// running program (30 s).
int run_installer(const std::vector<std::string>& arguments, const InstallerEnvironment& env);

}  // namespace velmo::installer
