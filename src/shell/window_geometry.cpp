/*
 * Saves and restores the window's size, position and maximised state. The observe methods must be
 * fed the window's configure and state events: they keep the last normal placement, which stands
 * in for the live one while the window is maximised. plan_restore and plan_save make the
 * decisions; the code here gathers their input from GTK and the state file and applies their
 * answers.
 */
#include "shell/window_geometry.hpp"

#include "storage/atomic_write.hpp"

#include <gdk/gdkx.h>

#include <fstream>
#include <iterator>

namespace velmo::shell {

namespace {

// GTK3 names a monitor only by its model ("screen" under Xvfb).
MonitorInfo describe(GdkMonitor* monitor) {
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model ? model : "";
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  info.rect = {r.x, r.y, r.width, r.height};
  // The work area leaves out space taken by panels, so a first window is sized from it and not
  // from the full geometry.
  gdk_monitor_get_workarea(monitor, &r);
  info.work_area = {r.x, r.y, r.width, r.height};
  return info;
}

std::vector<MonitorInfo> monitors(GdkDisplay* display) {
  std::vector<MonitorInfo> out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) out.push_back(describe(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<WindowState> read_state(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that can't be opened, as on a first start, counts as no saved state.
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return parse_window_state(text);
}

}  // namespace

// Wayland, for one, gives clients no global window coordinates.
bool window_positions_known(GdkDisplay* display) { return GDK_IS_X11_DISPLAY(display); }

bool WindowGeometry::restore(GtkWindow* window, int min_width, int min_height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const auto plan = plan_restore(read_state(file_), monitors(display));
  if (!plan) {
    // The window is centred, so it opens on the primary monitor where there is one.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display need not name a primary monitor; its first one is then used.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return false;
    if (const auto size = first_window_size(describe(monitor).work_area, min_width, min_height))
      gtk_window_resize(window, size->first, size->second);
    return false;
  }
  if (plan->move_to && window_positions_known(display)) {
    // Drops any centring policy, so that it doesn't compete with the explicit move.
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, plan->move_to->first, plan->move_to->second);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  gtk_window_resize(window, plan->width, plan->height);
  // A window that starts maximised may be saved before it ever had a normal size on screen; the
  // restored size then fills in.
  normal_size_ = {plan->width, plan->height};
  return plan->maximize;
}

void WindowGeometry::observe(GtkWindow* window, GdkEventConfigure*) {
  // While maximised or in full screen the window has the screen's size, not the one to return to.
  if (maximized_ || fullscreen_) return;
  int x = 0, y = 0, w = 0, h = 0;
  // Asked of GTK instead of read from the event: these values are the counterparts of
  // gtk_window_move and gtk_window_resize, which restore uses.
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &w, &h);
  normal_position_ = {x, y};
  normal_size_ = {w, h};
}

void WindowGeometry::observe(GdkEventWindowState* event) {
  maximized_ = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
}

std::optional<Placement> WindowGeometry::placement(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that isn't realised has no GdkWindow, and so no placement yet.
  if (!gdk_window) return std::nullopt;
  Placement p;
  p.maximized = maximized_;
  // A maximised window whose normal size is unknown falls back to its live values.
  if (!maximized_ || !normal_size_) {
    gtk_window_get_position(window, &p.x, &p.y);
    gtk_window_get_size(window, &p.inner_width, &p.inner_height);
  } else {
    std::tie(p.inner_width, p.inner_height) = *normal_size_;
    if (normal_position_) std::tie(p.x, p.y) = *normal_position_;
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // Such a display reports no meaningful coordinates, so fixed zeros are passed on.
  if (!window_positions_known(display)) p.x = p.y = 0;
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window)) p.monitor = describe(monitor);
  return p;
}

void WindowGeometry::save(GtkWindow* window) {
  // Full screen is not remembered; the file keeps what was last saved.
  if (fullscreen_) return;
  // Held from reading the old state to writing the new one, so two saves can't interleave.
  std::lock_guard lock(save_mutex_);
  const auto now = placement(window);
  if (!now) return;
  const auto state = plan_save(*now, read_state(file_));
  // A failed write is left alone: the next move or resize tries again.
  if (state) (void)storage::atomic_write(file_, serialize_window_state(*state));
}

}  // namespace velmo::shell
