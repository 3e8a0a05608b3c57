#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::shell {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct SavedMonitor {
  std::string name;
  int32_t x = 0, y = 0;
  bool operator==(const SavedMonitor&) const = default;
};

// The remembered geometry, the content of window_state.json.
struct WindowState {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool maximized = false;
  std::optional<SavedMonitor> monitor;
  bool operator==(const WindowState&) const = default;
};

struct MonitorInfo {
  std::string name;
  Rect rect;
  Rect work_area;
};

// Strict reading: anything that is not a complete WindowState gives nothing.
std::optional<WindowState> parse_window_state(std::string_view text);
// Compact JSON, keys in the order x, y, width, height, maximized, monitor.
std::string serialize_window_state(const WindowState& state);

// What restoring does to the new window.
struct RestorePlan {
  std::optional<std::pair<int, int>> move_to;  // nothing: centre the window
  int width = 0, height = 0;
  bool maximize = false;
};

// Nothing when no usable geometry is saved: the window keeps its configured size, centred.
std::optional<RestorePlan> plan_restore(const std::optional<WindowState>& saved,
                                        const std::vector<MonitorInfo>& monitors);

// The size of the first window, before any geometry is remembered: a share of
// the work area it opens on, no smaller than the minimum and never larger than
// the work area. Nothing for an empty work area (the configured size stays).
std::optional<std::pair<int, int>> first_window_size(const Rect& work_area, int min_width, int min_height);

// The window as it is now, in the terms saving needs.
struct Placement {
  int x = 0, y = 0;                       // normal (not maximised) position
  int inner_width = 0, inner_height = 0;  // normal inner size
  bool maximized = false;
  std::optional<MonitorInfo> monitor;  // the monitor nearest to the window
};

// The state to write, or nothing when the window is too small or the stored file
// already holds exactly these values.
std::optional<WindowState> plan_save(const Placement& now, const std::optional<WindowState>& stored);

}  // namespace velmo::shell
