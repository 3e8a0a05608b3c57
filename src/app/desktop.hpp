#pragma once

#include "platform/user_key.hpp"
#include "storage/data_dir.hpp"
#include "system/commands.hpp"
#include "system/toast_worker.hpp"

#include <memory>

namespace velmo::app {

// Everything the program asks of the user's desktop and folders. The program gets
// the real one; a test or a benchmark gives its own and never touches the user's
// files, keyring or notifications.
struct Desktop {
  storage::PathEnvironment paths;
  // The per-user key that seals passwords at rest.
  std::shared_ptr<platform::UserKey> user_key;
  system::ToastPresenter notify;
  system::UriLauncher open_uri;
  system::FontLister font_families;

  // The running process: its folders, the keyring (or the key file), libnotify,
  // GIO's default handlers and fontconfig.
  static Desktop real();
};

}  // namespace velmo::app
