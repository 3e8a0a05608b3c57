// VelmoChat: the chat client of the community radio, one window around its page.
#include "app/app.hpp"
#include "shell/app_window.hpp"
#include "shell/bridge.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "VelmoChat braucht eine grafische Oberfläche, aber weder DISPLAY noch WAYLAND_DISPLAY ist "
                 "gesetzt.\nBitte in einer Desktop-Sitzung starten (oder unter Xvfb).\n");
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "VelmoChat konnte keine Verbindung zur grafischen Oberfläche herstellen.\n");
    return 1;
  }
  velmo::shell::PageBridge bridge;
  velmo::app::App app(bridge, velmo::app::Desktop::real());
  velmo::shell::AppWindow window(app, bridge);
  velmo::shell::register_window_commands(app, window);
  std::string error;
  if (!window.set_up(error)) {
    std::fprintf(stderr, "VelmoChat: %s\n", error.c_str());
    return 1;
  }
  gtk_main();
  return 0;
}
