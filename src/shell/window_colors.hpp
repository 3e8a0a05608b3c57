#pragma once

#include "core/json.hpp"

#include <array>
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

}  // namespace velmo::shell
