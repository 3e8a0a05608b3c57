#pragma once

#include "app/app.hpp"
#include "shell/bridge.hpp"
#include "shell/window_geometry.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <string>

namespace velmo::shell {

// The one application window "main": its web view, geometry and close handling.
class AppWindow {
 public:
  AppWindow(app::App& app, PageBridge& bridge);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Creates the hidden window, restores its geometry, shows it once and starts
  // tracking. Returns false with `error` set when the window cannot be built.
  bool set_up(std::string& error);

  // Lets a WebDriver session drive the window (--automation); before set_up.
  void enable_automation() { automation_ = true; }

  // Shows (and, when restored so, maximises) the window the first time only;
  // any thread may ask, the work runs on the main thread.
  void request_show_once();

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  void show_once();
  void save_geometry();
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);

  app::App& app_;
  PageBridge& bridge_;
  WindowGeometry geometry_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
  std::atomic<bool> shown_{false};
  std::atomic<bool> restore_maximized_{false};
  std::atomic<bool> tracking_{false};
};

// The window's own commands (app_ready …), added to the core's table.
void register_window_commands(app::App& app, AppWindow& window);

}  // namespace velmo::shell
