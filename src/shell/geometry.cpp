/*
 * Turns window geometry into JSON text and back, and decides what to restore, how large a first
 * window is and what to save. Nothing here touches a window: positions, sizes and monitors come in
 * as plain values, and the plans go back to the caller. A saved state passes from
 * parse_window_state to plan_restore, and a current placement from plan_save to
 * serialize_window_state. An empty optional means the input was unusable or there is nothing to
 * do.
 */
#include "shell/geometry.hpp"

#include "core/json.hpp"
#include "core/json_shape.hpp"

#include <algorithm>
#include <limits>

namespace velmo::shell {

namespace {

// A window of 500 by 350 is large enough to be saved but too small to be restored, so plan_restore
// gives nothing for it.
constexpr uint32_t kMinRestoreWidth = 600, kMinRestoreHeight = 400;
constexpr int kMinSaveWidth = 400, kMinSaveHeight = 300;
// The point of the title bar that must be on a monitor for the position to count.
constexpr int kTitleDx = 50, kTitleDy = 10;
// With this inset the title-bar point lands 150 right and 110 down from the monitor's corner.
constexpr int kMaximizedInset = 100;
// The first window takes most of the screen, leaving a margin to see it is a window.
constexpr double kFirstWidthShare = 0.8, kFirstHeightShare = 0.85;

// Gives nothing for a missing key, a fraction, a string or a number outside T. The value is
// checked before the cast, so it cannot wrap: 4000000000 passes as uint32_t but not as int32_t.
template <class T>
std::optional<T> integer(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(v);
  }
  // Negative numbers arrive here, so -1 for an unsigned field falls below its minimum of 0 and is
  // refused.
  const auto v = it->get<int64_t>();
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(v);
}

// Whether the title-bar point of a window at (x, y) lies on `r`. 64-bit, because
// saved coordinates are any 32-bit values.
bool title_point_on(const Rect& r, int64_t x, int64_t y) {
  // The right and bottom edges are exclusive, so a point on the seam between two adjacent monitors
  // belongs to just one of them.
  const int64_t px = x + kTitleDx, py = y + kTitleDy;
  return px >= r.x && py >= r.y && px < int64_t{r.x} + r.width && py < int64_t{r.y} + r.height;
}

}  // namespace

std::optional<WindowState> parse_window_state(std::string_view text) {
  if (json_shape_error(text)) return std::nullopt;
  // With exceptions off, a syntax error gives a discarded value, which the object test below turns
  // away.
  const Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto x = integer<int32_t>(doc, "x"), y = integer<int32_t>(doc, "y");
  const auto w = integer<uint32_t>(doc, "width"), h = integer<uint32_t>(doc, "height");
  const auto maximized = doc.find("maximized");
  if (!x || !y || !w || !h || maximized == doc.end() || !maximized->is_boolean()) return std::nullopt;
  WindowState state{*x, *y, *w, *h, maximized->get<bool>(), std::nullopt};
  // A missing or null monitor is allowed, but a present one must be complete or the whole state is
  // refused.
  if (const auto m = doc.find("monitor"); m != doc.end() && !m->is_null()) {
    if (!m->is_object()) return std::nullopt;
    const auto name = m->find("name");
    const auto mx = integer<int32_t>(*m, "x"), my = integer<int32_t>(*m, "y");
    if (name == m->end() || !name->is_string() || !mx || !my) return std::nullopt;
    state.monitor = SavedMonitor{name->get<std::string>(), *mx, *my};
  }
  return state;
}

std::string serialize_window_state(const WindowState& s) {
  Json doc;
  doc["x"] = s.x;
  doc["y"] = s.y;
  doc["width"] = s.width;
  doc["height"] = s.height;
  doc["maximized"] = s.maximized;
  if (s.monitor) doc["monitor"] = Json{{"name", s.monitor->name}, {"x", s.monitor->x}, {"y", s.monitor->y}};
  return dump_json(doc);
}

std::optional<RestorePlan> plan_restore(const std::optional<WindowState>& saved,
                                        const std::vector<MonitorInfo>& monitors) {
  if (!saved || saved->width < kMinRestoreWidth || saved->height < kMinRestoreHeight) return std::nullopt;
  int64_t x = saved->x, y = saved->y;
  if (saved->monitor) {
    for (const auto& m : monitors) {
      if (m.name != saved->monitor->name) continue;
      // Keeps the window's offset within its monitor when that monitor has moved: saved at 2000 on
      // a monitor at 1920, it goes to 80 once the monitor starts at 0.
      x = int64_t{m.rect.x} + (x - saved->monitor->x);
      y = int64_t{m.rect.y} + (y - saved->monitor->y);
      // A maximised window is pulled back onto its own monitor, so that it is maximised there and
      // not on another.
      if (saved->maximized && !title_point_on(m.rect, x, y)) {
        x = int64_t{m.rect.x} + kMaximizedInset;
        y = int64_t{m.rect.y} + kMaximizedInset;
      }
      break;
    }
  }
  RestorePlan plan;
  // Any monitor will do here, also when the saved one is gone and the coordinates are still the
  // saved ones.
  for (const auto& m : monitors) {
    if (title_point_on(m.rect, x, y)) {
      plan.move_to = std::pair{static_cast<int>(x), static_cast<int>(y)};
      break;
    }
  }
  plan.width = static_cast<int>(std::min<uint32_t>(saved->width, std::numeric_limits<int>::max()));
  plan.height = static_cast<int>(std::min<uint32_t>(saved->height, std::numeric_limits<int>::max()));
  plan.maximize = saved->maximized;
  return plan;
}

std::optional<std::pair<int, int>> first_window_size(const Rect& work_area, int min_width, int min_height) {
  if (work_area.width <= 0 || work_area.height <= 0) return std::nullopt;
  const auto share = [](int extent, double part, int least) {
    // Adding 0.5 rounds to the nearest pixel: a work area 1920 wide gives 1536. One 1000 wide with
    // a minimum of 900 gives 900, not 800.
    const int wanted = static_cast<int>(extent * part + 0.5);
    return std::min(std::max(wanted, least), std::max(extent, least));
  };
  return std::pair{share(work_area.width, kFirstWidthShare, min_width),
                   share(work_area.height, kFirstHeightShare, min_height)};
}

std::optional<WindowState> plan_save(const Placement& now, const std::optional<WindowState>& stored) {
  if (now.inner_width < kMinSaveWidth || now.inner_height < kMinSaveHeight) return std::nullopt;
  WindowState state{
      now.x,         now.y,       static_cast<uint32_t>(now.inner_width), static_cast<uint32_t>(now.inner_height),
      now.maximized, std::nullopt};
  if (now.monitor) state.monitor = SavedMonitor{now.monitor->name, now.monitor->rect.x, now.monitor->rect.y};
  // The comparison includes the monitor, so a changed monitor origin alone causes a new write.
  if (stored && *stored == state) return std::nullopt;
  return state;
}

}  // namespace velmo::shell
