#include "shell/automation.hpp"

#include "velmo/build_settings.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace velmo::shell {

namespace {

// The name a WebDriver client may send as browserName.
constexpr const char* kAutomationName = "VelmoChat";

struct Driven {
  WebKitWebView* view;
  GtkWindow* window;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) { return static_cast<Driven*>(data)->view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(std::string(settings::kVersion).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// A session that closes its browsing context ends the program the way the
// window's close button does: geometry saved, QUIT sent.
void on_close(WebKitWebView*, gpointer data) { gtk_window_close(static_cast<Driven*>(data)->window); }

}  // namespace

bool take_automation_switch(int& argc, char** argv) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0)
      found = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return found;
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the process: the one window is the program.
  auto* driven = new Driven{view, window};
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), driven);
  g_signal_connect(view, "close", G_CALLBACK(on_close), driven);
}

}  // namespace velmo::shell
