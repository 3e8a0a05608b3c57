#include "connection/diagnostics_commands.hpp"
#include "core/core.hpp"
#include "emotes/emote_catalogue.hpp"
#include "irc/commands.hpp"
#include "storage/config_store.hpp"
#include "system/app_version.hpp"
#include "system/desktop_commands.hpp"
#include "system/greeting_box.hpp"
#include "update/updater.hpp"

namespace velmo {

void register_core_commands(Core& core) {
  system::register_version_commands(core.commands());
  system::register_desktop_commands(core);
  storage::register_config_commands(core.commands(), core.runtime(), core.config_store());
  connection::register_diagnostics_commands(core.commands(), core.runtime(), core.diagnostics());
  irc::register_irc_commands(core);
  emotes::register_emote_commands(core.commands(), core.emotes());
  system::register_greeting_commands(core.commands(), system::GreetingConfig::from_build_settings());
  update::register_update_commands(core.commands(), core.runtime(), core.events(),
                                   update::UpdateConfig::from_build_settings());
}

}  // namespace velmo
