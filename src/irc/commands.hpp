#pragma once

#include "connection/diagnostics.hpp"
#include "core/command_table.hpp"
#include "core/event_sink.hpp"
#include "core/runtime.hpp"
#include "irc/app_state.hpp"

namespace velmo::irc {

struct CommandDeps {
  Runtime& runtime;
  AppState& state;
  connection::Diagnostics& diagnostics;
  EventSink& events;
};

// connect_irc, disconnect_irc, send_irc_raw, send_irc_message, set_nickserv_passwords.
void register_commands(CommandTable& table, const CommandDeps& deps);

}  // namespace velmo::irc
