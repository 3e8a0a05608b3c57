#pragma once

#include <filesystem>
#include <string>

namespace velmo::platform {

// The directory of the running executable, or "." when it cannot be told.
std::filesystem::path program_dir();

// The machine's processor architecture as the kernel names it ("x86_64").
std::string machine_arch();

}  // namespace velmo::platform
