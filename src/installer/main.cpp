// The VelmoChat installer: this program with the new release appended to it.
// It installs for the user, or replaces the program folder of a running
// VelmoChat that started it for an update.
#include "installer/dependencies.hpp"
#include "installer/run_installer.hpp"
#include "velmo/build_settings.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  // A file over the size limit must fail its write, not end the installer
  // half-way, so the old program can be left whole.
  ::signal(SIGXFSZ, SIG_IGN);
  // Read from the file this process runs, not from a path that could be swapped.
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat st {};
  const void* self = MAP_FAILED;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0)
    self = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (self == MAP_FAILED) {
    std::fprintf(stderr, "VelmoChat-Installation: Die Installationsdatei kann nicht gelesen werden.\n");
    return velmo::installer::kDamaged;
  }
  velmo::installer::InstallerEnvironment env;
  env.self = std::string_view(static_cast<const char*>(self), static_cast<std::size_t>(st.st_size));
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  env.say = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  env.offer_dependencies = [&env] {
    velmo::installer::DependencyDialog dialog;
    dialog.web_view_present = [] {
      return velmo::bootstrap::web_view_present(std::string(velmo::settings::kWebViewLibrary),
                                                std::string(velmo::settings::kWebViewHelperFolder));
    };
    dialog.answer = [](const std::string& question) -> std::optional<std::string> {
      if (!::isatty(STDIN_FILENO)) return std::nullopt;
      std::fprintf(stderr, "%s", question.c_str());
      std::string line;
      std::getline(std::cin, line);
      return line;
    };
    dialog.say = env.say;
    velmo::installer::offer_dependencies(dialog);
  };
  return velmo::installer::run_installer({argv + 1, argv + argc}, env);
}
