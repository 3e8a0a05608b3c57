// The baseline of the whole program's figures: a bare WebKitGTK window with one
// small page, nothing else. Shows its window at once, as the program does, and
// runs until it is ended. With --software it paints without GPU compositing.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>leer</title></head>"
    "<body style='background:#123;color:#eee;font-family:sans-serif'><p>Hallo</p></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Leeres Fenster");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  GtkWidget* view = webkit_web_view_new();
  if (argc > 1 && std::string_view(argv[1]) == "--software")
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "velmo-bench://leer/");
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
