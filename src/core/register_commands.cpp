#include "core/core.hpp"
#include "system/app_version.hpp"

namespace velmo {

void register_core_commands(Core& core) {
  system::register_version_commands(core.commands());
}

}  // namespace velmo
