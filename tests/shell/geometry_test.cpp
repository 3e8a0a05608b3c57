/*
 * Checks the window-placement rules as plain calculations, without opening a window. Saved state
 * and the current monitors go into plan_restore, which yields a plan or nothing; plan_save goes
 * the other way and yields a state only when there is something new to write. first_window_size
 * covers a window without history, and the serialize and parse pair carries the state through its
 * JSON text. The tests share just the two constant monitors, so they can run in any order.
 */
#include "shell/geometry.hpp"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

// The screens sit side by side: the left covers x 0 to 1919, the right 1920 to 4479. The second
// rectangle is the work area, here 40 pixels shorter than the screen.
const MonitorInfo kLeft{"DELL U2415", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
const MonitorInfo kRight{"LG 27UL", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}};

TEST(Geometry, RestoreFollowsTheSavedState) {
  struct Case {
    const char* name;
    std::optional<WindowState> saved;
    std::vector<MonitorInfo> monitors;
    std::optional<RestorePlan> want;
  };
  using P = std::pair<int, int>;
  // The edge rows put the tested title-bar point 50 pixels right of x: 1870 + 50 = 1920 is
  // outside, 1869 + 50 = 1919 inside. With a known monitor the offset from its saved origin
  // counts: 2020 - 1920 = 100, so at the new origin -2560 the window opens at -2460. An offset of
  // 4500 - 1920 = 2580 exceeds the width 2560, hence the fallback 1920 + 100 = 2020.
  const Case cases[] = {
      {"nothing saved", std::nullopt, {kLeft}, std::nullopt},
      {"599 wide is ignored as a whole", WindowState{10, 10, 599, 700, false, {}}, {kLeft}, std::nullopt},
      {"399 high is ignored as a whole", WindowState{10, 10, 900, 399, false, {}}, {kLeft}, std::nullopt},
      {"600 x 400 is restored",
       WindowState{10, 20, 600, 400, false, {}},
       {kLeft},
       RestorePlan{P{10, 20}, 600, 400, false}},
      {"title-bar point outside every monitor: centred",
       WindowState{5000, 5000, 900, 700, false, {}},
       {kLeft},
       RestorePlan{std::nullopt, 900, 700, false}},
      {"title-bar point on the right edge is outside (edge exclusive)",
       WindowState{1870, 10, 900, 700, false, {}},
       {kLeft},
       RestorePlan{std::nullopt, 900, 700, false}},
      {"one pixel inside the right edge",
       WindowState{1869, 10, 900, 700, false, {}},
       {kLeft},
       RestorePlan{P{1869, 10}, 900, 700, false}},
      {"maximised on a second monitor that moved: reopens there, maximised",
       WindowState{2020, 100, 1200, 800, true, SavedMonitor{"LG 27UL", 1920, 0}},
       {kLeft, MonitorInfo{"LG 27UL", {-2560, 0, 2560, 1440}, {-2560, 0, 2560, 1400}}},
       RestorePlan{P{-2460, 100}, 1200, 800, true}},
      {"maximised and translated off its monitor: 100,100 inside it",
       WindowState{4500, 100, 1200, 800, true, SavedMonitor{"LG 27UL", 1920, 0}},
       {kLeft, kRight},
       RestorePlan{P{2020, 100}, 1200, 800, true}},
      {"saved monitor gone: position as saved",
       WindowState{100, 100, 1200, 800, false, SavedMonitor{"gone", 1920, 0}},
       {kLeft},
       RestorePlan{P{100, 100}, 1200, 800, false}},
      {"extreme coordinates do not overflow",
       WindowState{2147483647, -2147483647 - 1, 900, 700, false,
                   SavedMonitor{"DELL U2415", -2147483647 - 1, 2147483647}},
       {kLeft},
       RestorePlan{std::nullopt, 900, 700, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = plan_restore(c.saved, c.monitors);
    // Stops the test on a mismatch, so the dereferences below happen only when both plans exist.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->move_to, c.want->move_to);
    EXPECT_EQ(got->width, c.want->width);
    EXPECT_EQ(got->height, c.want->height);
    EXPECT_EQ(got->maximize, c.want->maximize);
  }
}

TEST(Geometry, SaveSkipsSmallAndUnchangedWindows) {
  const Placement small{10, 10, 399, 500, false, kLeft};
  EXPECT_EQ(plan_save(small, std::nullopt), std::nullopt);

  // 400 x 300 is enough to be saved, although plan_restore asks for at least 600 x 400.
  const Placement ok{10, 10, 400, 300, false, kLeft};
  const auto first = plan_save(ok, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 400u);
  EXPECT_EQ(first->monitor, (SavedMonitor{"DELL U2415", 0, 0}));
  // The stored file already says the same: nothing to write.
  EXPECT_EQ(plan_save(ok, first), std::nullopt);
  // The monitor moved: the same window must be written again.
  Placement moved = ok;
  // Changes the copy's monitor origin only; first still records 0,0, and that difference alone
  // must cause a write.
  moved.monitor->rect.x = 100;
  EXPECT_TRUE(plan_save(moved, first));
}

TEST(Geometry, FirstWindowTakesAShareOfTheWorkArea) {
  struct Case {
    const char* name;
    Rect work_area;
    std::optional<std::pair<int, int>> want;
  };
  using P = std::pair<int, int>;
  // The share is 80 % of the width and 85 % of the height, rounded to the nearest pixel and then
  // raised to the minimum: 1366 x 740 gives 1092.8 and 629, so 1093 x 629. For 640 x 480 the
  // minimum wins even though it exceeds the work area.
  const Case cases[] = {
      {"1920 x 1080 with a panel", kLeft.work_area, P{1536, 884}},
      {"2560 x 1440 beside it", kRight.work_area, P{2048, 1190}},
      {"1366 x 768 with a panel", {0, 0, 1366, 740}, P{1093, 629}},
      {"1024 x 768: not below the minimum width", {0, 0, 1024, 768}, P{819, 653}},
      {"800 x 600: the minimum, within the work area", {0, 0, 800, 600}, P{800, 550}},
      {"smaller than the minimum: the minimum", {0, 0, 640, 480}, P{800, 550}},
      {"no work area: the configured size stays", {0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_window_size(c.work_area, 800, 550), c.want);
  }
}

TEST(Geometry, FileRoundTripAndStrictReading) {
  const WindowState state{-5, 7, 1100, 720, true, SavedMonitor{"screen", 0, 0}};
  const std::string text = serialize_window_state(state);
  EXPECT_EQ(text,
            R"({"x":-5,"y":7,"width":1100,"height":720,"maximized":true,"monitor":{"name":"screen","x":0,"y":0}})");
  EXPECT_EQ(parse_window_state(text), state);

  // One bad field rejects the whole text. 4294967296 is 2^32 and does not fit a 32-bit coordinate.
  const char* broken[] = {
      "",
      "[]",
      "{",
      R"({"x":1,"y":2,"width":800,"height":600})",
      R"({"x":1,"y":2,"width":-800,"height":600,"maximized":false})",
      R"({"x":1.5,"y":2,"width":800,"height":600,"maximized":false})",
      R"({"x":4294967296,"y":2,"width":800,"height":600,"maximized":false})",
      R"({"x":1,"y":2,"width":800,"height":600,"maximized":"yes"})",
      R"({"x":1,"y":2,"width":800,"height":600,"maximized":false,"monitor":{"name":3,"x":0,"y":0}})",
  };
  for (const char* b : broken) {
    SCOPED_TRACE(b);
    EXPECT_EQ(parse_window_state(b), std::nullopt);
  }
  // The monitor entry may be absent, unlike "maximized".
  EXPECT_TRUE(parse_window_state(R"({"x":1,"y":2,"width":800,"height":600,"maximized":false})"));
}

}  // namespace
}  // namespace velmo::shell
