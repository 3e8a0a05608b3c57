#include "shell/app_window.hpp"

#include "shell/automation.hpp"
#include "shell/csp.hpp"
#include "shell/rendering.hpp"
#include "shell/schemes.hpp"
#include "shell/stream_decoder_commands.hpp"
#include "shell/window_commands.hpp"
#include "storage/data_dir.hpp"
#include "velmo/build_settings.hpp"

#include <chrono>
#include <thread>

namespace velmo::shell {

namespace {

// The compiled-in configuration of the window "main".
constexpr const char* kTitle = "VelmoChat";
constexpr int kWidth = 1100, kHeight = 720;
constexpr int kMinWidth = 800, kMinHeight = 550;
constexpr const char* kStartPage = "velmo://localhost/index.html";
constexpr const char* kQuitLine = "QUIT :Client beendet";
// Long enough for the connection task to put the QUIT on the wire.
constexpr auto kQuitGrace = std::chrono::milliseconds(300);
constexpr guint kWebMemoryLimitMb = 180;

WebKitWebContext* make_context(const storage::PathEnvironment& paths) {
  const auto base = storage::local_data_dir(paths) / "webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
  // A flood leaves the page's engine holding memory its collector has freed long
  // ago; above these marks the web process gives back its free memory (135 MB)
  // and collects (162 MB). WebKit counts the process's own memory, without the
  // shared libraries: about 50 MB at rest, 80 MB with a full tab or with the
  // stream playing, so a quiet page stays below the marks, and one kept above
  // them pays next to nothing for the polls. Higher marks let each flood leave
  // a different amount behind. No limit ever ends the process.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMb);
  // Strict first: each mark must stay below the next, and the defaults' strict
  // mark lies under the conservative one wanted here.
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.9);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.75);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 2);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                              "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  return context;
}

}  // namespace

AppWindow::AppWindow(app::App& app, PageBridge& bridge)
    : app_(app), bridge_(bridge), geometry_(storage::app_data_dir(app.desktop().paths) / "window_state.json") {}

AppWindow::~AppWindow() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

bool AppWindow::set_up(std::string& error) {
  WebKitWebContext* context = make_context(app_.desktop().paths);
  const std::string csp = content_security_policy();
  register_scheme(context, "velmo", [csp](std::string_view path) { return serve_asset(embedded_assets(), path, csp); });
  register_scheme(context, "emote", emote_responder(app_.emotes().config()));

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  if (!view_) {
    error = "Das Fenster konnte nicht erstellt werden.";
    return false;
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  const std::string agent = "Velmo Pendix " + std::string(settings::kVersion);
  webkit_settings_set_user_agent(settings, agent.c_str());
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  choose_rendering(settings);
  bridge_.attach(view_, content, app_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), kTitle);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_window_set_titlebar(window_, header);
  gtk_window_set_title(window_, kTitle);
  gtk_window_set_default_size(window_, kWidth, kHeight);
  gtk_widget_set_size_request(GTK_WIDGET(view_), kMinWidth, kMinHeight);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(header);
  gtk_widget_show(GTK_WIDGET(view_));
  if (automation_) allow_automation(webkit_web_view_get_context(view_), view_, window_);

  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  // The process lives as long as its one window. A window closed by the user is
  // gone already when this object is destroyed, which must not destroy it again.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<AppWindow*>(self);
                     app->window_ = nullptr;
                     app->view_ = nullptr;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   this);

  webkit_web_view_load_uri(view_, kStartPage);

  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  restore_maximized_ = geometry_.restore(window_, kMinWidth, kMinHeight);
  show_once();
  tracking_ = true;
  save_geometry();
  return true;
}

void AppWindow::request_show_once() {
  g_main_context_invoke(
      nullptr,
      [](gpointer self) -> gboolean {
        static_cast<AppWindow*>(self)->show_once();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppWindow::show_once() {
  if (shown_.exchange(true)) return;
  gtk_widget_show(GTK_WIDGET(window_));
  if (restore_maximized_) gtk_window_maximize(window_);
  if (tracking_) save_geometry();
}

void AppWindow::save_geometry() {
  if (tracking_) geometry_.save(window_);
}

gboolean AppWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* app = static_cast<AppWindow*>(self);
  app->geometry_.observe(app->window_, event);
  app->save_geometry();
  return FALSE;
}

gboolean AppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* app = static_cast<AppWindow*>(self);
  app->geometry_.observe(event);
  app->save_geometry();
  return FALSE;
}

gboolean AppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* app = static_cast<AppWindow*>(self);
  app->save_geometry();
  if (app->app_.irc_state().try_offer_quit(kQuitLine)) std::this_thread::sleep_for(kQuitGrace);
  return FALSE;
}

// The page never navigates away from itself: links open in the user's browser
// through a command, and new windows are refused.
gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && g_str_has_prefix(uri, "velmo://localhost/")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void register_window_commands(app::App& app, AppWindow& window) {
  app.commands().add("app_ready", [&window](Args&) -> Job {
    return [&window]() -> asio::awaitable<Outcome> {
      window.request_show_once();
      co_return Outcome::ok();
    };
  });
  register_desktop_window_commands(app, window);
  register_stream_decoder_commands(app);
}

}  // namespace velmo::shell
