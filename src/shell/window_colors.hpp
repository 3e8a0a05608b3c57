#pragma once

#include "core/json.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmo::shell {

using Rgb = std::array<std::uint8_t, 3>;

// The title-bar colours the page's theme asks for.
struct WindowColors {
  Rgb background{};
  Rgb text{};
  Rgb border{};
  bool dark = false;
  bool operator==(const WindowColors&) const = default;
};

// Reads {"background": [r, g, b], "text": [...], "border": [...], "dark": bool}:
// exactly three integers 0–255 per colour. Other keys are ignored. On failure
// returns nullopt with `reason` saying which field is wrong.
std::optional<WindowColors> decode_window_colors(const Json& value, std::string& reason);

// The style sheet for the window's header bar (style class `kTitleBarClass`).
// The `background:` shorthand is needed: themes paint the bar with a gradient
// image that `background-color` alone leaves on top.
std::string title_bar_css(const WindowColors& colors);

inline constexpr const char* kTitleBarClass = "velmo-titlebar";

// How far apart two switches of the theme's light or dark variant must lie.
struct ThemeSwitchTiming {
  std::chrono::milliseconds quiet{400};
};

// Paces the switches of the theme's variant. Each switch reloads the whole theme
// and restyles every window, and GTK now and then frees a style value twice when
// such reloads follow each other closely, which aborts the program. A switch
// after a quiet spell happens at once; one asked for sooner waits for `quiet`,
// and a further request restarts that wait, so a burst of switches ends in one.
class ThemeSwitchPacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ThemeSwitchPacer(ThemeSwitchTiming timing = {}) : timing_(timing) {}

  // How long a switch asked for at `now` waits: zero when it is due at once.
  std::chrono::milliseconds request(Clock::time_point now) const {
    if (!last_ || now - *last_ >= timing_.quiet) return std::chrono::milliseconds::zero();
    return timing_.quiet;
  }
  // The theme was switched at `now`.
  void switched(Clock::time_point now) { last_ = now; }

 private:
  ThemeSwitchTiming timing_;
  std::optional<Clock::time_point> last_;
};

}  // namespace velmo::shell
