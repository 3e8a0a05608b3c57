#include "core/core.hpp"
#include "system/app_version.hpp"
#include "system/desktop_commands.hpp"

namespace velmo {

void register_core_commands(Core& core) {
  system::register_version_commands(core.commands());
  system::register_desktop_commands(core);
}

}  // namespace velmo
