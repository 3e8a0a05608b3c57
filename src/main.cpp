// VelmoChat: the chat client of the community radio, one window around its page.
// The launcher (velmo-chat) has made sure that WebKitGTK is there before it
// became this program.
#include "app/app.hpp"
#include "shell/app_window.hpp"
#include "shell/automation.hpp"
#include "shell/bridge.hpp"
#include "shell/demo_trust.hpp"
#include "velmo/build_settings.hpp"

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
  // The desktop matches the window to its menu entry and icon by these names.
  const std::string app_id(velmo::settings::kAppId);
  g_set_prgname(app_id.c_str());
  const bool automation = velmo::shell::take_automation_switch(argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "VelmoChat konnte keine Verbindung zur grafischen Oberfläche herstellen.\n");
    return 1;
  }
  // After the start-up of GTK, which sets the class from the program's name.
  gdk_set_program_class("VelmoChat");
  gtk_window_set_default_icon_name(app_id.c_str());
  velmo::shell::trust_demo_authority_in_core();
  velmo::shell::PageBridge bridge;
  velmo::app::App app(bridge, velmo::app::Desktop::real());
  velmo::shell::AppWindow window(app, bridge);
  velmo::shell::register_window_commands(app, window);
  if (automation) window.enable_automation();
  std::string error;
  if (!window.set_up(error)) {
    std::fprintf(stderr, "VelmoChat: %s\n", error.c_str());
    return 1;
  }
  // Before the main loop runs, so before the page's first request.
  velmo::shell::trust_demo_authority_in_view(webkit_web_view_get_context(window.view()));
  gtk_main();
  return 0;
}
