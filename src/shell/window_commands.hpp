#pragma once

#include "app/app.hpp"

#include <optional>

namespace velmo::shell {

class AppWindow;

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;

// The zoom level for a page factor (1.0 is 100 %): clamped to 0.5–3.0; nullopt
// for NaN and infinities.
std::optional<double> ui_zoom_level(double factor);

// flash_window, set_window_fullscreen, set_window_colors and set_ui_zoom: they
// act on the window, so their work runs on the GTK main thread and each call
// resolves after it ran there.
void register_desktop_window_commands(app::App& app, AppWindow& window);

}  // namespace velmo::shell
