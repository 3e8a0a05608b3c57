#pragma once

namespace velmo {
class Core;
}

namespace velmo::system {

// The core's desktop commands: show_toast, open_url and get_installed_fonts. The
// window's own operations (full screen, colours, zoom, attention) live in the shell.
void register_desktop_commands(Core& core);

}  // namespace velmo::system
