#include "app/desktop.hpp"

#include "platform/desktop.hpp"
#include "platform/notifier.hpp"
#include "storage/config_store.hpp"
#include "system/notification_icon.hpp"

namespace velmo::app {

namespace {

system::ToastPresenter desktop_presenter(const storage::PathEnvironment& paths) {
  std::shared_ptr<platform::Notifier> notifier = platform::make_libnotify_notifier("VelmoChat");
  return [notifier,
          icon = system::notification_icon_path(paths)](const system::ToastText& text) -> std::optional<std::string> {
    if (auto error = system::ensure_notification_icon(icon, system::chat_icon_png())) return error;
    return notifier->show(text.title, text.body, icon);
  };
}

}  // namespace

Desktop Desktop::real() {
  Desktop desktop;
  desktop.paths = storage::PathEnvironment::current();
  desktop.user_key = storage::ConfigStore::default_user_key(desktop.paths);
  desktop.notify = desktop_presenter(desktop.paths);
  desktop.open_uri = platform::launch_default_for_uri;
  desktop.font_families = platform::font_family_names;
  return desktop;
}

}  // namespace velmo::app
