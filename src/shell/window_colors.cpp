/*
 * Turns the page's colour request into checked values, and those into GTK CSS.
 * decode_window_colors stops at the first bad field and names it in the reason; title_bar_css
 * takes the decoded struct, so numbers from 0 to 255 are the only request data that reaches the
 * style sheet.
 */
#include "shell/window_colors.hpp"

#include <cstdio>

namespace velmo::shell {

namespace {

std::optional<Rgb> decode_rgb(const Json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  Rgb rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& part = value[i];
    // Whole numbers only: 12.0 or -1 is as wrong as "12".
    if (!part.is_number_integer()) return std::nullopt;
    // Read as signed: an unsigned value beyond the signed range reads as negative.
    const std::int64_t v = part.get<std::int64_t>();
    // Checked before the narrowing below, which would turn 256 into 0.
    if (v < 0 || v > 255) return std::nullopt;
    rgb[i] = static_cast<std::uint8_t>(v);
  }
  return rgb;
}

std::string css_rgb(const Rgb& c) {
  // The longest result, "rgb(255,255,255)", needs 16 characters and the terminating zero.
  char text[24];
  std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", c[0], c[1], c[2]);
  return text;
}

}  // namespace

std::optional<WindowColors> decode_window_colors(const Json& value, std::string& reason) {
  if (!value.is_object()) {
    reason = "muss ein Objekt sein";
    return std::nullopt;
  }
  WindowColors colors;
  for (auto [key, field] : {std::pair{"background", &colors.background}, std::pair{"text", &colors.text},
                            std::pair{"border", &colors.border}}) {
    const auto it = value.find(key);
    // An absent key and a malformed colour end in the same message.
    const auto rgb = it == value.end() ? std::nullopt : decode_rgb(*it);
    if (!rgb) {
      reason = std::string("„") + key + "“ muss aus drei ganzen Zahlen von 0 bis 255 bestehen";
      return std::nullopt;
    }
    *field = *rgb;
  }
  const auto dark = value.find("dark");
  if (dark == value.end() || !dark->is_boolean()) {
    reason = "„dark“ muss ein Wahrheitswert sein";
    return std::nullopt;
  }
  colors.dark = dark->get<bool>();
  return colors;
}

std::string title_bar_css(const WindowColors& colors) {
  const std::string bar = std::string("headerbar.") + kTitleBarClass;
  const std::string background = css_rgb(colors.background), text = css_rgb(colors.text),
                    border = css_rgb(colors.border);
  // An unfocused window's bar is in the :backdrop state; naming it keeps the colours when the
  // focus leaves. The inset shadow draws a one-pixel line in the border colour along the bottom
  // edge.
  return bar + ", " + bar + ":backdrop { background: " + background + "; color: " + text + "; border-color: " + border +
         "; box-shadow: inset 0 -1px " + border + "; }\n" + bar + " .title, " + bar + " .subtitle, " + bar +
         " button { color: " + text + "; }\n";
}

}  // namespace velmo::shell
