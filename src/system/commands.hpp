#pragma once

#include "core/command_table.hpp"
#include "core/runtime.hpp"
#include "system/greeting_box.hpp"
#include "system/toast_worker.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::system {

// Opens a link with the desktop's handler for its scheme; the reason on failure.
using UriLauncher = std::function<std::optional<std::string>(const std::string& uri)>;
// The family name of every installed font face.
using FontLister = std::function<std::vector<std::string>()>;

struct CommandDeps {
  Runtime& runtime;
  ToastWorker& toasts;
  UriLauncher open_uri;
  FontLister font_families;
  GreetingConfig greeting;
};

// show_toast, open_url, get_installed_fonts, get_app_version and send_grussbox. The
// window's own operations (full screen, colours, zoom, attention) live in the shell.
void register_commands(CommandTable& table, const CommandDeps& deps);

}  // namespace velmo::system
