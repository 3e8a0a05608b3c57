// VelmoChat's launcher, the program the menu starts. It links GTK but not
// WebKit, so it still runs where WebKitGTK is missing: it offers the
// installation, then becomes the window program in the same process.
#include "bootstrap/web_view_check.hpp"
#include "launcher/boxes.hpp"
#include "launcher/window_program.hpp"
#include "velmo/build_settings.hpp"

#include <cstdio>
#include <filesystem>

// A test build points the launcher at a library that is not there.
#ifndef VELMO_LAUNCHER_WEBVIEW_LIBRARY
#define VELMO_LAUNCHER_WEBVIEW_LIBRARY velmo::settings::kWebViewLibrary
#endif

int main(int argc, char** argv) {
  using namespace velmo;
  const auto check =
      launcher::dialog_check(std::string(VELMO_LAUNCHER_WEBVIEW_LIBRARY), std::string(settings::kWebViewHelperFolder));
  if (!bootstrap::ensure_web_view_runtime(check)) return 1;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "VelmoChat: Der eigene Programmordner ist nicht lesbar (%s).\n", ec.message().c_str());
    return 1;
  }
  const std::string failure = launcher::become(launcher::window_program_beside(self), argc, argv);
  std::fprintf(stderr, "VelmoChat: %s\n", failure.c_str());
  return 1;
}
