#pragma once

#include "connection/diagnostics.hpp"
#include "core/command_table.hpp"

#include <string>
#include <variant>

namespace velmo {
class Runtime;
}

namespace velmo::connection {

// {enabled, path, records, trusted, version}; the trust store's text when it cannot be read.
std::variant<Json, std::string> diagnostics_snapshot(Diagnostics& diagnostics);

// get_connection_diagnostics, clear_connection_diagnostics, set_connection_debug,
// trust_connection_certificate and forget_connection_certificate: all file work on
// the blocking pool.
struct CommandDeps {
  Runtime& runtime;
  Diagnostics& diagnostics;
};

void register_commands(CommandTable& table, const CommandDeps& deps);

}  // namespace velmo::connection
