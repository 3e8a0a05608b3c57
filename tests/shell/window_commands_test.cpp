/*
 * Checks the rules behind the window commands on plain values, with no display, page or real
 * waiting. Tables of cases go through the zoom clamp and the strict colour decoder, whose
 * WindowColors result is the type the style sheet text is built from. The pacer, which spaces out
 * theme switches, gets made-up time points instead of reading a clock. Refused input shows as an
 * empty optional, for colours together with a reason text.
 */
#include "shell/window_commands.hpp"
#include "shell/window_colors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmo::shell {
namespace {

TEST(UiZoom, ClampsFiniteFactorsAndRefusesTheRest) {
  struct Case {
    const char* name;
    double factor;
    // Empty when the factor must be refused.
    std::optional<double> want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity is refused, not clamped to 3.0, so finiteness has to be decided before the clamp.
  // Zero and negative factors are finite and end at 0.5.
  const Case cases[] = {
      {"normal", 1.0, 1.0},
      {"in range", 1.25, 1.25},
      {"too large", 10.0, 3.0},
      {"too small", 0.1, 0.5},
      {"lower edge", 0.5, 0.5},
      {"upper edge", 3.0, 3.0},
      {"zero", 0.0, 0.5},
      {"negative", -2.0, 0.5},
      {"nan", std::nan(""), std::nullopt},
      {"infinity", inf, std::nullopt},
      {"minus infinity", -inf, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui_zoom_level(c.factor), c.want);
  }
}

TEST(WindowColors, DecodesStrictly) {
  // The extra key "x" is ignored: strictness covers the known fields, not unknown ones.
  const Json good = Json::parse(R"({"background":[10,20,30],"text":[255,255,255],"border":[0,0,0],"dark":true,"x":1})");
  std::string reason;
  const auto colors = decode_window_colors(good, reason);
  ASSERT_TRUE(colors) << reason;
  EXPECT_EQ(*colors, (WindowColors{{10, 20, 30}, {255, 255, 255}, {0, 0, 0}, true}));

  struct Case {
    const char* name;
    const char* json;
    // Just a part of the message, mostly the offending field's name, so the wording around it can
    // change.
    const char* reason_part;
  };
  // Each row breaks one thing, so the reason can point at one place. 18446744073709551615 is the
  // largest 64-bit unsigned value and would turn into -1 if read as signed. 1.0 is refused
  // although it is whole, because the JSON number is a float.
  const Case bad[] = {
      {"not an object", R"([1,2,3])", "Objekt"},
      {"two components", R"({"background":[1,2],"text":[1,2,3],"border":[1,2,3],"dark":false})", "background"},
      {"four components", R"({"background":[1,2,3],"text":[1,2,3,4],"border":[1,2,3],"dark":false})", "text"},
      {"above 255", R"({"background":[1,2,3],"text":[1,2,3],"border":[1,256,3],"dark":false})", "border"},
      {"largest unsigned", R"({"background":[18446744073709551615,2,3],"text":[1,2,3],"border":[1,2,3],"dark":false})",
       "background"},
      {"negative", R"({"background":[-1,2,3],"text":[1,2,3],"border":[1,2,3],"dark":false})", "background"},
      {"fraction", R"({"background":[1.5,2,3],"text":[1,2,3],"border":[1,2,3],"dark":false})", "background"},
      {"whole float", R"({"background":[1.0,2,3],"text":[1,2,3],"border":[1,2,3],"dark":false})", "background"},
      {"string component", R"({"background":["1",2,3],"text":[1,2,3],"border":[1,2,3],"dark":false})", "background"},
      {"missing border", R"({"background":[1,2,3],"text":[1,2,3],"dark":false})", "border"},
      {"dark missing", R"({"background":[1,2,3],"text":[1,2,3],"border":[1,2,3]})", "dark"},
      {"dark as number", R"({"background":[1,2,3],"text":[1,2,3],"border":[1,2,3],"dark":1})", "dark"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(decode_window_colors(Json::parse(c.json), why));
    EXPECT_NE(why.find(c.reason_part), std::string::npos) << why;
  }
}

TEST(WindowColors, StyleSheetUsesTheBackgroundShorthand) {
  // All nine components differ, so swapped colours or channels would show in the text.
  const std::string css = title_bar_css({{1, 2, 3}, {250, 251, 252}, {7, 8, 9}, false});
  EXPECT_NE(css.find("headerbar.velmo-titlebar"), std::string::npos);
  // The shorthand also resets background-image; with background-color alone, a gradient from the
  // theme would still cover the colour.
  EXPECT_NE(css.find("background: rgb(1,2,3);"), std::string::npos) << css;
  EXPECT_NE(css.find("color: rgb(250,251,252);"), std::string::npos) << css;
  EXPECT_NE(css.find("rgb(7,8,9)"), std::string::npos) << css;
}

// Requests and switches at given milliseconds on the pacer's clock, with a quiet
// spell of 400 ms: the wait each request gets.
TEST(ThemeSwitchPacer, SwitchesAfterAQuietSpellAtOnceAndMakesSoonerOnesWait) {
  using std::chrono::milliseconds;
  struct Step {
    // Counted from the start of the case, not from the step before.
    int at_ms;
    bool switched;  // the theme switched at this moment, else a request
    // Read for requests only; rows with a switch carry 0 as filler.
    int want_wait_ms;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A request within the quiet spell gets the full 400 ms, not the remainder: at 399 the answer is
  // still 400, while at exactly 400 it is 0. In the last case the switch at 300 restarts the
  // count, so 600 is too soon and 700 is free. The request at 600 does not restart it.
  const Case cases[] = {
      {"the first switch at once", {{0, false, 0}}},
      {"soon after a switch: waits", {{0, true, 0}, {10, false, 400}, {399, false, 400}}},
      {"a quiet spell later: at once again", {{0, true, 0}, {400, false, 0}, {5000, false, 0}}},
      {"the wait counts from the last switch", {{0, true, 0}, {300, true, 0}, {600, false, 400}, {700, false, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeSwitchPacer pacer(ThemeSwitchTiming{milliseconds(400)});
    // This is the clock's zero point, so a pacer that took a zero time for its last switch would
    // make the very first request wait.
    const ThemeSwitchPacer::Clock::time_point start{};
    for (const auto& step : c.steps) {
      const auto now = start + milliseconds(step.at_ms);
      if (step.switched) {
        pacer.switched(now);
        continue;
      }
      EXPECT_EQ(pacer.request(now), milliseconds(step.want_wait_ms)) << "at " << step.at_ms << " ms";
    }
  }
}

}  // namespace
}  // namespace velmo::shell
