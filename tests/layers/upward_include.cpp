// Compiled against the storage layer only: its own header is found, the session
// logic of the IRC layer above it is not.
#include "irc/session_logic.hpp"
#include "storage/data_dir.hpp"
