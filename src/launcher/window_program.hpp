#pragma once

#include <filesystem>
#include <string>

namespace velmo::launcher {

// The window program beside the launcher that runs as `self`.
std::filesystem::path window_program_beside(const std::filesystem::path& self);

// Turns this process into `program`, with the same process id and the given
// arguments after the program's own name. Returns only when that fails, with
// the reason (German).
std::string become(const std::filesystem::path& program, int argc, char** argv);

}  // namespace velmo::launcher
