#pragma once

namespace velmo {
class Core;
}

namespace velmo::irc {

// connect_irc, disconnect_irc, send_irc_raw, send_irc_message, set_nickserv_passwords.
void register_irc_commands(Core& core);

}  // namespace velmo::irc
