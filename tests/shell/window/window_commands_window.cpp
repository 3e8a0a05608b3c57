// The window commands in the real window under Xvfb with a window manager,
// invoked from the page through the bridge as the page does.
#include "app/app.hpp"
#include "shell/app_window.hpp"
#include "shell/bridge.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <future>

#include <sys/wait.h>

namespace velmo::shell {
namespace {

using namespace std::chrono_literals;

using test::call;
using test::spin_until;

// invoke(command, args) from the page: "ok <json>" or "error <text>".
std::string invoke(WebKitWebView* view, const std::string& command, const std::string& args) {
  // The args text is pasted into the script as a JavaScript expression, so even "{factor: NaN}"
  // reaches the page as written. A rejected promise comes back as text starting with "error ",
  // which lets the tests recognise a refusal by its prefix; a command without a result gives "ok
  // null".
  return call(view, "try { return 'ok ' + JSON.stringify(await window.__VELMO_IPC__.invoke('" + command + "', " + args +
                        ")); } catch (e) { return 'error ' + e; }");
}

bool has_state(GtkWindow* window, GdkWindowState state) {
  // The GdkWindow exists only once the widget is realized; until then the answer is false for
  // whatever state is asked.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & state);
}

// A window manager of its own: full screen, focus and activation need one.
struct WindowManager {
  // Stays 0 when the spawn fails, and the destructor then has nothing to stop.
  GPid pid = 0;
  WindowManager() {
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    // G_SPAWN_DO_NOT_REAP_CHILD keeps the process a direct child, which the waitpid in the
    // destructor needs; without it GLib would put a process in between and reap that one itself.
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                              G_SPAWN_STDERR_TO_DEV_NULL),
                  nullptr, nullptr, &pid, nullptr);
  }
  // Waiting after SIGTERM holds the teardown until the window manager is gone and leaves no zombie
  // behind.
  ~WindowManager() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

class WindowCommandsTest : public test::WindowSuite<WindowManager> {
 protected:
  // Activation is up to the window manager and comes some time after the window opens. A timeout
  // is not reported here; it shows in the flash test, which first asserts that the window is
  // active.
  static void SetUpTestSuite() {
    if (open_window()) spin_until([] { return gtk_window_is_active(window()); }, 10s);
  }
};

TEST_F(WindowCommandsTest, ZoomIsClampedAndSetOnTheView) {
  // The limits are 0.5 and 3.0: 10 comes down to 3.0 and 0.1 goes up to 0.5. The last row puts the
  // view back to 1.0, the level the refused NaN must leave in place.
  const struct {
    const char* factor;
    double level;
  } cases[] = {{"1.25", 1.25}, {"10", 3.0}, {"0.1", 0.5}, {"1", 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    EXPECT_EQ(invoke(view(), "set_ui_zoom", std::string("{factor: ") + c.factor + "}"), "ok null");
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view()), c.level);
  }
  // NaN cannot travel as JSON from the page (it arrives as null and is refused as
  // ill-typed); from the core's side it is refused by the command itself.
  EXPECT_EQ(invoke(view(), "set_ui_zoom", "{factor: NaN}").rfind("error ", 0), 0u);
  std::promise<Outcome> answer;
  program_->app.invoke("set_ui_zoom", Json{{"factor", std::nan("")}}, [&](Outcome o) { answer.set_value(o); });
  auto future = answer.get_future();
  // Polling with a zero wait keeps the main loop turning while the answer is pending; get() on an
  // unready future would block this thread and the loop with it.
  ASSERT_TRUE(spin_until([&] { return future.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(future.get().error(), "Ungültiger Zoom-Faktor");
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view()), 1.0);
}

TEST_F(WindowCommandsTest, ColorsReachTheHeaderBar) {
  EXPECT_EQ(invoke(view(), "set_window_colors",
                   "{colors: {background: [200, 40, 10], text: [250, 250, 240], border: [1, 2, 3], dark: true}}"),
            "ok true");
  GtkWidget* bar = gtk_window_get_titlebar(window());
  ASSERT_TRUE(GTK_IS_HEADER_BAR(bar));
  GdkRGBA* background = nullptr;
  GdkRGBA* text = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(bar);
  // The style context hands out newly allocated colours, hence the two gdk_rgba_free calls below.
  // The trailing nullptr ends the variable argument list.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &background, "color", &text,
                        nullptr);
  ASSERT_TRUE(background && text);
  // GdkRGBA channels run from 0 to 1, so 200 is held as about 0.784. Half a step of tolerance
  // absorbs rounding but still tells 200 from 201.
  EXPECT_NEAR(background->red * 255, 200, 0.5);
  EXPECT_NEAR(background->green * 255, 40, 0.5);
  EXPECT_NEAR(background->blue * 255, 10, 0.5);
  EXPECT_NEAR(text->red * 255, 250, 0.5);
  EXPECT_NEAR(text->blue * 255, 240, 0.5);
  gdk_rgba_free(background);
  gdk_rgba_free(text);
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);

  // A malformed record is refused before anything changes.
  const std::string refused = invoke(view(), "set_window_colors",
                                     "{colors: {background: [1, 2], text: [1, 2, 3], border: [1, 2, 3], dark: false}}");
  EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
  EXPECT_NE(refused.find("background"), std::string::npos) << refused;
  // The refused record carried dark: false, so this read looks for a record that was applied in
  // part.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);

  EXPECT_EQ(invoke(view(), "set_window_colors",
                   "{colors: {background: [240, 240, 240], text: [0, 0, 0], border: [9, 9, 9], dark: false}}"),
            "ok true");
  // So soon after the switch to dark, the theme follows once the switches rest.
  EXPECT_TRUE(spin_until([] {
    // Starts as TRUE so that only a value really read as false ends the wait.
    gboolean now_dark = TRUE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &now_dark, nullptr);
    return !now_dark;
  }));
}

TEST_F(WindowCommandsTest, FullScreenOnAndOff) {
  EXPECT_EQ(invoke(view(), "set_window_fullscreen", "{on: true}"), "ok null");
  // The command's answer does not mean that the state has changed: the window manager carries out
  // the request later, so the state is polled.
  EXPECT_TRUE(spin_until([] { return has_state(window(), GDK_WINDOW_STATE_FULLSCREEN); }, 10s));
  EXPECT_EQ(invoke(view(), "set_window_fullscreen", "{on: false}"), "ok null");
  EXPECT_TRUE(spin_until([] { return !has_state(window(), GDK_WINDOW_STATE_FULLSCREEN); }, 10s));
  // The number 1 is not accepted in place of a boolean.
  EXPECT_EQ(invoke(view(), "set_window_fullscreen", "{on: 1}").rfind("error ", 0), 0u);
}

TEST_F(WindowCommandsTest, FlashOnlyWhileAnotherWindowHasTheFocus) {
  ASSERT_TRUE(gtk_window_is_active(window())) << "the window manager did not activate the window";
  EXPECT_EQ(invoke(view(), "flash_window", "{}"), "ok null");
  EXPECT_FALSE(gtk_window_get_urgency_hint(window())) << "the active window must not ask for attention";

  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(other), 200, 100);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  // The second window must have taken the focus before the next call, or flash_window would still
  // meet an active window and set no hint.
  ASSERT_TRUE(spin_until([] { return !gtk_window_is_active(window()); }, 10s));
  EXPECT_EQ(invoke(view(), "flash_window", "{}"), "ok null");
  EXPECT_TRUE(gtk_window_get_urgency_hint(window()));

  // Using the window again ends the request for attention.
  gtk_widget_destroy(other);
  // The other window goes first so that it cannot keep the focus. The hint is checked after
  // activation because becoming active is what clears it.
  gtk_window_present(window());
  EXPECT_TRUE(spin_until([] { return gtk_window_is_active(window()); }, 10s));
  EXPECT_TRUE(spin_until([] { return !gtk_window_get_urgency_hint(window()); }, 5s));
}

}  // namespace
}  // namespace velmo::shell
