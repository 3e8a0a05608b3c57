#pragma once

#include "shell/geometry.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <mutex>
#include <optional>

namespace velmo::shell {

// Remembers the window's placement in window_state.json and puts it back.
class WindowGeometry {
 public:
  explicit WindowGeometry(std::filesystem::path file) : file_(std::move(file)) {}

  // Applies the saved geometry; returns whether the window should be maximised.
  // Without one, the window is sized from the work area of the monitor it opens
  // on, no smaller than `min_width` × `min_height`.
  bool restore(GtkWindow* window, int min_width, int min_height);
  // Writes the current placement when it is worth keeping and differs from the file.
  void save(GtkWindow* window);
  // Follows configure and state events, so the normal placement is known while
  // the window is maximised or in full screen.
  void observe(GtkWindow* window, GdkEventConfigure* event);
  void observe(GdkEventWindowState* event);

 private:
  std::optional<Placement> placement(GtkWindow* window);

  std::filesystem::path file_;
  std::mutex save_mutex_;
  bool maximized_ = false;
  bool fullscreen_ = false;
  std::optional<std::pair<int, int>> normal_position_;
  std::optional<std::pair<int, int>> normal_size_;
};

// Whether the display server tells applications where their windows are.
bool window_positions_known(GdkDisplay* display);

}  // namespace velmo::shell
