#include "platform/notifier.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace velmo::platform {

namespace {

// A notification service that understands markup would read "<b>" or "&" in a
// chat line as markup; the text must arrive as it was written.
bool server_reads_markup() {
  bool markup = false;
  GList* caps = notify_get_server_caps();
  for (GList* cap = caps; cap; cap = cap->next)
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

  std::optional<std::string> show(const std::string& title, const std::string& body,
                                  const std::filesystem::path& icon) override {
    // libnotify keeps process-wide state that is not safe to use from two threads.
    std::lock_guard lock(mutex_);
    if (!notify_is_initted() && !notify_init(app_name_.c_str()))
      return "Der Benachrichtigungsdienst ist nicht erreichbar.";
    if (!markup_known_) {
      markup_ = server_reads_markup();
      markup_known_ = true;
    }
    gchar* shown_body = markup_ ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
    gchar* icon_uri = g_filename_to_uri(icon.c_str(), nullptr, nullptr);
    NotifyNotification* notification =
        notify_notification_new(title.c_str(), shown_body, icon_uri ? icon_uri : icon.c_str());
    g_free(icon_uri);
    g_free(shown_body);

    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown) return std::nullopt;
    std::string reason = error && error->message ? error->message : "unbekannter Fehler";
    g_clear_error(&error);
    // The service may have gone away; the next call asks the bus again.
    markup_known_ = false;
    return reason;
  }

 private:
  std::string app_name_;
  std::mutex mutex_;
  bool markup_known_ = false;
  bool markup_ = false;
};

}  // namespace

std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name) {
  return std::make_unique<LibnotifyNotifier>(std::move(app_name));
}

}  // namespace velmo::platform
