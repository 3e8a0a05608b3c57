#include "app/app.hpp"
#include "connection/diagnostics_commands.hpp"
#include "history/commands.hpp"
#include "irc/commands.hpp"
#include "system/commands.hpp"

namespace velmo::app {

// Every module's commands, each given exactly what it works with.
void App::register_commands() {
  storage::register_commands(commands_, {runtime_, config_store_});
  connection::register_commands(commands_, {runtime_, diagnostics_});
  history::register_commands(commands_, {runtime_, history_});
  irc::register_commands(commands_, {runtime_, irc_state_, diagnostics_, events_});
  emotes::register_commands(commands_, {emotes_});
  system::register_commands(commands_, {runtime_, *toasts_, desktop_.open_uri, desktop_.font_families,
                                        system::GreetingConfig::from_build_settings()});
  update::register_commands(commands_, {updater_});
}

}  // namespace velmo::app
