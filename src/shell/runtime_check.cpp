/*
 * Checks whether the web view can start and which stream decoders GStreamer lacks, and words the
 * German messages for both. The overload of ensure_web_view_runtime that takes a RuntimeCheck
 * makes the decisions through its callbacks: look, ask, install, look again. The one without
 * arguments fills in real probes and GTK dialogs and hands over to it. The names from
 * missing_stream_decoders feed decoder_resources and missing_decoder_text.
 */
#include "shell/runtime_check.hpp"

#include <dlfcn.h>
#include <gst/gst.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>

namespace velmo::shell {

namespace {

constexpr const char* kCaption = "VelmoChat";

// The separator is added only once `out` has text, so an empty list gives an empty string and a
// single part stands alone.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// WebKit starts its web and network processes from the folder beside its library.
bool web_processes_present() {
  // Asks the dynamic linker which file holds a WebKit function, so the folder checked belongs to
  // the library this process really loaded.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&webkit_web_view_new), &info) || !info.dli_fname) return false;
  const auto folder = std::filesystem::path(info.dli_fname).parent_path() / "webkit2gtk-4.1";
  // Both programs must be there and executable by this user.
  for (const char* name : {"WebKitWebProcess", "WebKitNetworkProcess"})
    if (::access((folder / name).c_str(), X_OK) != 0) return false;
  return true;
}

// GDK has a default display only after one has been opened, so GTK must be initialised before this
// can succeed.
bool display_reachable() { return gdk_display_get_default() != nullptr; }

// Looks for decoders of at least marginal rank whose input accepts these caps. FALSE asks for an
// overlap of the caps, not a full subset. The filtered list is separate from the first, so each is
// freed.
bool decoder_exists(const char* caps_text) {
  GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
  GstCaps* caps = gst_caps_from_string(caps_text);
  GList* fitting = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
  const bool found = fitting != nullptr;
  gst_plugin_feature_list_free(fitting);
  gst_plugin_feature_list_free(decoders);
  gst_caps_unref(caps);
  return found;
}

// The name is shown to the user and is also the key by which decoder_resources finds the entry
// again.
struct Decoder {
  const char* name;
  const char* caps;
};
// The version is needed because audio/mpeg alone also covers MP3, whose decoder would then pass
// for an AAC one.
constexpr Decoder kDecoders[] = {
    {"H.264-Video", "video/x-h264"},
    {"AAC-Audio", "audio/mpeg, mpegversion=(int)4"},
};

// The buttons carry German labels of their own: the system's stock labels
// follow its language, which need not be German.
int show_box(GtkMessageType type, bool yes_no, const std::string& text) {
  // The text goes in as an argument to "%s", so a percent sign in an error detail is not read as a
  // format.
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
  // Closing the box without a button returns neither yes nor no, and the caller's test for yes
  // then counts it as a refusal.
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  // The pending events are run so that the box leaves the screen before the caller goes on to work
  // that may block, such as an installation.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return answer;
}

}  // namespace

std::string install_failure_reason(const std::string& component, const PackageKitResult& result) {
  switch (result.outcome) {
    case PackageKitResult::Outcome::no_service:
      return "Die Paketverwaltung (PackageKit) ist auf diesem PC nicht erreichbar.";
    case PackageKitResult::Outcome::refused:
      return "Die Installation wurde abgebrochen oder nicht erlaubt.";
    case PackageKitResult::Outcome::failed:
      return "Die Paketverwaltung meldet einen Fehler (" + result.detail + ").";
    // An installation reported as successful gets here when the component still was not found
    // afterwards, so the general sentence below fits.
    case PackageKitResult::Outcome::installed:
      break;
  }
  return component + " wurde nicht gefunden.";
}

std::string install_failed_text(const std::string& component, const PackageKitResult& result,
                                const std::vector<std::string>& packages) {
  return component + " konnte nicht installiert werden.\n\n" + install_failure_reason(component, result) +
         "\n\nAlternativ die Pakete selbst über die Paketverwaltung installieren, zum Beispiel im Terminal:\n"
         "sudo apt install " +
         joined(packages, " ");
}

// Returns true only when a look has found the web view, never on the installer's word. The result
// of the installation is used just to explain a failure.
bool ensure_web_view_runtime(const RuntimeCheck& check) {
  if (check.web_view_present()) return true;
  const std::string question =
      "Für VelmoChat wird die Komponente „WebKitGTK“ benötigt. Sie ist auf diesem PC nicht (mehr) installiert.\n\n"
      "Soll VelmoChat sie jetzt über die Paketverwaltung installieren? Das dauert meist unter einer Minute; das "
      "System fragt eventuell nach Administratorrechten. Danach startet VelmoChat automatisch.";
  if (!check.ask(question)) {
    check.tell(BoxKind::declined,
               "VelmoChat kann ohne WebKitGTK nicht starten.\n\n"
               "Du kannst die Komponente auch über die Paketverwaltung installieren (Paket „" +
                   joined(kWebViewPackages, "“, „") + "“).");
    return false;
  }
  const PackageKitResult result = check.install(kWebViewPackages);
  // Only a second look decides: a service that reports a failure may still
  // have left a working web view behind.
  if (check.web_view_present()) return true;
  check.tell(BoxKind::failed, install_failed_text("WebKitGTK", result, kWebViewPackages));
  return false;
}

bool ensure_web_view_runtime() {
  RuntimeCheck check;
  check.web_view_present = [] { return display_reachable() && web_processes_present(); };
  check.ask = [](const std::string& text) { return show_box(GTK_MESSAGE_WARNING, true, text) == GTK_RESPONSE_YES; };
  check.tell = [](BoxKind kind, const std::string& text) {
    show_box(kind == BoxKind::failed ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO, false, text);
  };
  return ensure_web_view_runtime(check);
}

std::vector<std::string> missing_stream_decoders() {
  std::vector<std::string> missing;
  // If GStreamer cannot start, nothing can be decoded, so every entry counts as missing.
  if (!gst_init_check(nullptr, nullptr, nullptr)) {
    for (const auto& decoder : kDecoders) missing.push_back(decoder.name);
    return missing;
  }
  for (const auto& decoder : kDecoders)
    if (!decoder_exists(decoder.caps)) missing.push_back(decoder.name);
  return missing;
}

// Follows the order of the table, not of `missing`, and skips names the table lacks. The video
// entry becomes "gstreamer|1.0|velmo-chat|H.264-Video-Decoder|decoder-video/x-h264".
std::vector<std::string> decoder_resources(const std::vector<std::string>& missing) {
  std::vector<std::string> resources;
  for (const auto& decoder : kDecoders)
    for (const auto& name : missing)
      if (name == decoder.name)
        resources.push_back(std::string("gstreamer|1.0|velmo-chat|") + decoder.name + "-Decoder|decoder-" +
                            decoder.caps);
  return resources;
}

std::string missing_decoder_text(const std::vector<std::string>& missing) {
  // An empty text means there is nothing to report.
  if (missing.empty()) return {};
  return "Für den Livestream fehlen Decoder für " + joined(missing, " und ") +
         ". Sie lassen sich über die Paketverwaltung nachinstallieren.";
}

}  // namespace velmo::shell
