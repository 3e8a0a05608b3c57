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

// Rapid switches between light and dark looks, as a listener trying looks
// produces them, with a second window restyled by every theme switch: the
// program keeps running through 500 of them and ends in the last look asked for.
TEST_F(ThemeWindowTest, FiveHundredRapidLightDarkSwitchesEndInTheLastLook) {
  GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), "Zweites Fenster");
  gtk_window_set_titlebar(GTK_WINDOW(second), bar);
  gtk_container_add(GTK_CONTAINER(second), gtk_button_new_with_label("Knopf"));
  gtk_widget_show_all(second);
  int theme_switches = 0;
  const gulong watch = g_signal_connect(
      gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
      G_CALLBACK(+[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }), &theme_switches);

  const std::string dark = "{background: [112, 26, 112], text: [255, 255, 255], border: [0, 0, 0], dark: true}";
  const std::string light = "{background: [221, 235, 255], text: [0, 0, 0], border: [200, 200, 200], dark: false}";
  int answered = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string& colors = i % 2 == 0 ? dark : light;
    if (call(view(), "return String(await window.__VELMO_IPC__.invoke('set_window_colors', {colors: " + colors +
                         "}))") == "true")
      ++answered;
    // A few turns of the main loop between two switches, for both windows to restyle.
    for (int turn = 0; turn < 3; ++turn) g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(answered, 500);
  // The last look asked for was the light one: bar and theme follow it.
  const Rgb light_bar{221, 235, 255};
  EXPECT_TRUE(spin_until([&] { return !prefers_dark() && header_bar_background(window()) == light_bar; }))
      << "theme switches: " << theme_switches;
  g_signal_handler_disconnect(gtk_settings_get_default(), watch);
  gtk_widget_destroy(second);
}

}  // namespace
}  // namespace velmo::shell
