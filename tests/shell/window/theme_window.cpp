// The look in the real window: the header bar takes the palette's colours at
// start and when a look is chosen in the dialog, and a restarted window shows
// the look that was saved.
#include "support/temp_dir.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

using Rgb = std::array<long, 3>;

// The header bar's background as the theme draws it; -1s without a header bar.
Rgb header_bar_background(GtkWindow* window) {
  Rgb rgb{-1, -1, -1};
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (!GTK_IS_HEADER_BAR(bar)) return rgb;
  GdkRGBA* background = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(bar);
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &background, nullptr);
  if (!background) return rgb;
  rgb = {std::lround(background->red * 255), std::lround(background->green * 255), std::lround(background->blue * 255)};
  gdk_rgba_free(background);
  return rgb;
}

bool prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

class ThemeWindowTest : public test::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    start_with(R"({"directNick": "Lena", "theme": "light", "accent": "blue", "bgTint": "subtle"})");
  }
  static bool start_with(const std::string& config) {
    return open_window(
        [config](Program& program) { test::write_text(program.dir / "config/VelmoPendix/config.json", config); });
  }
  static std::string saved_config() { return test::read_text(program_->dir / "config/VelmoPendix/config.json"); }
};

TEST_F(ThemeWindowTest, TheHeaderBarFollowsTheLookAndTheSavedLookSurvivesARestart) {
  // "Tageslicht": a light header bar tinted by the blue accent.
  const Rgb daylight{221, 235, 255};
  ASSERT_TRUE(spin_until([&] { return header_bar_background(window()) == daylight; }))
      << header_bar_background(window())[0];
  EXPECT_FALSE(prefers_dark());

  // "Cyberpunk" chosen in the dialog and committed.
  ASSERT_EQ(call(view(),
                 "document.getElementById('btnSettings').click();"
                 "document.querySelector('.settings-tab[data-tab-target=\"secDesign\"]').click();"
                 "[...document.querySelectorAll('#presetRow button')]"
                 "  .find((b) => b.textContent.includes('Cyberpunk')).click();"
                 "document.getElementById('btnSaveSettings').click();"
                 "return document.documentElement.getAttribute('data-palette')"),
            "synthwave");
  const Rgb cyberpunk{112, 26, 112};
  ASSERT_TRUE(spin_until([&] { return header_bar_background(window()) == cyberpunk; }));
  EXPECT_TRUE(prefers_dark());
  ASSERT_TRUE(spin_until([] { return saved_config().find("\"theme\": \"synthwave\"") != std::string::npos; }));

  // The program starts again from the file it wrote.
  const std::string config = saved_config();
  delete program_;
  program_ = nullptr;
  ASSERT_TRUE(start_with(config));
  ASSERT_TRUE(spin_until([&] { return header_bar_background(window()) == cyberpunk; }));
  EXPECT_TRUE(prefers_dark());
  EXPECT_EQ(call(view(),
                 "const html = document.documentElement;"
                 "return ['data-palette', 'data-accent', 'data-glow'].map((a) => html.getAttribute(a)).join(' ')"),
            "synthwave neonpink on");
}

}  // namespace
}  // namespace velmo::shell
