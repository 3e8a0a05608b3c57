/*
 * Supplies the three callbacks of the web view check: a probe, a question and a message. The
 * question and the message both go through gtk_ready() first, then show_box() builds a modal
 * dialog and blocks until it is answered. The probe keeps its own copies of both strings, so the
 * check may outlive the call that made it.
 */
#include "launcher/boxes.hpp"

#include "velmo/build_settings.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace velmo::launcher {

namespace {

constexpr const char* kCaption = "VelmoChat";

// The static initialiser runs once per process, so a failed start is remembered and not tried
// again for later boxes.
bool gtk_ready() {
  static const bool ready = [] {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    const std::string app_id(settings::kAppId);
    g_set_prgname(app_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_set_program_class(kCaption);
    gtk_window_set_default_icon_name(app_id.c_str());
    return true;
  }();
  return ready;
}

// The buttons carry German labels of their own: the system's stock labels
// follow its language, which need not be German.
int show_box(GtkMessageType type, bool yes_no, const std::string& text) {
  // Passing the text through "%s" keeps a percent sign in it from being read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text.c_str());
  if (yes_no) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Nein", GTK_RESPONSE_NO, "_Ja", GTK_RESPONSE_YES, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), kCaption);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  // No main loop runs after the answer, so pending events are handled here; otherwise the closed
  // box could linger on screen.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return answer;
}

}  // namespace

bootstrap::RuntimeCheck dialog_check(std::string library, std::string helper_folder) {
  bootstrap::RuntimeCheck check;
  check.web_view_present = [library = std::move(library), helper_folder = std::move(helper_folder)] {
    return bootstrap::web_view_present(library, helper_folder);
  };
  check.ask = [](const std::string& text) {
    if (!gtk_ready()) return false;
    // Closing the box without a button gives another response than GTK_RESPONSE_YES and so counts
    // as a no.
    return show_box(GTK_MESSAGE_WARNING, true, text) == GTK_RESPONSE_YES;
  };
  check.tell = [](bootstrap::BoxKind kind, const std::string& text) {
    if (!gtk_ready()) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return;
    }
    show_box(kind == bootstrap::BoxKind::failed ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO, false, text);
  };
  return check;
}

}  // namespace velmo::launcher
