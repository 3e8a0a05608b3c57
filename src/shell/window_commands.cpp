/*
 * Carries out the page's window commands on the GTK window. Each handler returns a job that hops
 * to the main thread, where the window is looked up and may turn out to be absent. Colours take
 * the longest path: they are decoded, then apply_colors asks for the light or dark variant and
 * reloads the shared style provider. The variant's state and the provider are process-wide and
 * have no lock, so they must be touched on the main thread only.
 */
#include "shell/window_commands.hpp"

#include "shell/app_window.hpp"
#include "shell/main_thread.hpp"
#include "shell/window_colors.hpp"

#include <cmath>
#include <cstdio>

namespace velmo::shell {

namespace {

// One style provider for the whole screen; reloading its text restyles the bar live.
GtkCssProvider* title_bar_provider() {
  // Built on first use, because the default screen exists only once GTK has opened a display. The
  // reference is kept for the life of the program.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return p;
  }();
  return provider;
}

// The urgency hint stays until the window is used again.
void clear_urgency_when_active(GtkWindow* window) {
  // The mark on the window keeps repeated flashes from connecting a further handler each time.
  if (g_object_get_data(G_OBJECT(window), "velmo-urgency-watch")) return;
  g_object_set_data(G_OBJECT(window), "velmo-urgency-watch", GINT_TO_POINTER(1));
  g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer) {
                     if (gtk_window_is_active(w)) gtk_window_set_urgency_hint(w, FALSE);
                   }),
                   nullptr);
}

// The theme's light or dark variant is one setting for the whole program.
struct DarkVariant {
  ThemeSwitchPacer pacer;
  // The latest variant asked for; the timer reads it when it fires.
  bool wanted = false;
  // Source id of the pending switch, 0 when none is waiting.
  guint wait = 0;
};

DarkVariant& dark_variant() {
  static DarkVariant variant;
  return variant;
}

bool theme_is_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

// Setting the property reloads the whole theme, even to the value it has: it is
// only set when the variant really changes.
void switch_dark_variant() {
  DarkVariant& variant = dark_variant();
  if (theme_is_dark() == variant.wanted) return;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", variant.wanted ? TRUE : FALSE, nullptr);
  // Recorded only for a real reload, so a request that changes nothing doesn't delay the next one.
  variant.pacer.switched(ThemeSwitchPacer::Clock::now());
}

// The variant the page's look asks for, switched at once or after the pacer's wait.
void ask_for_dark_variant(bool dark) {
  DarkVariant& variant = dark_variant();
  variant.wanted = dark;
  // A new request replaces the waiting one. After a switch to light at 0 ms, dark asked for at 100
  // ms is due at 500 ms; if light is asked for at 300 ms, the timer is removed and, as the theme
  // is still light, nothing is reloaded.
  if (variant.wait != 0) {
    g_source_remove(variant.wait);
    variant.wait = 0;
  }
  if (theme_is_dark() == dark) return;
  const auto wait = variant.pacer.request(ThemeSwitchPacer::Clock::now());
  if (wait == std::chrono::milliseconds::zero()) {
    switch_dark_variant();
    return;
  }
  variant.wait = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer) -> gboolean {
        // The source ends with this call; a kept id would make the next request remove a source
        // that is gone.
        dark_variant().wait = 0;
        switch_dark_variant();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

Outcome apply_colors(GtkWindow* window, const WindowColors& colors) {
  // Comes before the header bar check because the variant concerns the whole program, even where
  // the window manager draws the title bar.
  ask_for_dark_variant(colors.dark);
  GtkWidget* bar = gtk_window_get_titlebar(window);
  // Without our own header bar the window manager draws the title bar: nothing to colour.
  if (!bar || !GTK_IS_HEADER_BAR(bar)) return Outcome::ok(false);
  GError* error = nullptr;
  const std::string css = title_bar_css(colors);
  if (!gtk_css_provider_load_from_data(title_bar_provider(), css.c_str(), -1, &error)) {
    char text[96];
    std::snprintf(text, sizeof text, "Titelleiste konnte nicht angepasst werden (0x%x).",
                  static_cast<unsigned>(error ? error->code : 0));
    g_clear_error(&error);
    return Outcome::fail(text);
  }
  // The style sheet matches only header bars with this class. Adding it again on later calls
  // changes nothing.
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), kTitleBarClass);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), kTitleBarClass);
  return Outcome::ok(true);
}

}  // namespace

std::optional<double> ui_zoom_level(double factor) {
  // Clamping alone would turn infinity into 3.0 and let NaN through.
  if (!std::isfinite(factor)) return std::nullopt;
  return std::clamp(factor, kMinZoom, kMaxZoom);
}

void register_desktop_window_commands(app::App& app, AppWindow& window) {
  CommandTable& table = app.commands();

  table.add("flash_window", [&window](Args&) -> Job {
    return [&window]() -> asio::awaitable<Outcome> {
      co_return co_await on_main_thread([&window] {
        GtkWindow* w = window.window();
        // A hint set on an active window would stay until the window lost the focus and got it
        // back.
        if (w && !gtk_window_is_active(w)) {
          clear_urgency_when_active(w);
          gtk_window_set_urgency_hint(w, TRUE);
        }
        return Outcome::ok();
      });
    };
  });

  table.add("set_window_fullscreen", [&window](Args& args) -> Job {
    const bool on = args.boolean("on");
    return [&window, on]() -> asio::awaitable<Outcome> {
      co_return co_await on_main_thread([&window, on] {
        if (GtkWindow* w = window.window()) on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w);
        return Outcome::ok();
      });
    };
  });

  table.add("set_window_colors", [&window](Args& args) -> Job {
    std::string reason;
    const auto colors = decode_window_colors(args.object("colors"), reason);
    // An error that args already holds is kept instead of the decoder's reason.
    if (!colors && !args.error()) args.reject("colors", reason);
    // The default colours only give the capture a value when decoding failed.
    return [&window, colors = colors.value_or(WindowColors{})]() -> asio::awaitable<Outcome> {
      co_return co_await on_main_thread([&window, colors] {
        GtkWindow* w = window.window();
        // Without a window the answer is false, the same as without a header bar.
        return w ? apply_colors(w, colors) : Outcome::ok(false);
      });
    };
  });

  table.add("set_ui_zoom", [&window](Args& args) -> Job {
    const double factor = args.number("factor");
    return [&window, factor]() -> asio::awaitable<Outcome> {
      const auto level = ui_zoom_level(factor);
      // Refused before the hop, so a bad factor never reaches the web view.
      if (!level) co_return Outcome::fail("Ungültiger Zoom-Faktor");
      co_return co_await on_main_thread([&window, level = *level] {
        if (WebKitWebView* view = window.view()) webkit_web_view_set_zoom_level(view, level);
        return Outcome::ok();
      });
    };
  });
}

}  // namespace velmo::shell
