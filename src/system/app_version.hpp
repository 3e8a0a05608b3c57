#pragma once

#include "core/command_table.hpp"

namespace velmo::system {

// {"version", "os", "arch"} of this build and machine.
Json app_version_record();

void register_version_commands(CommandTable& table);

}  // namespace velmo::system
