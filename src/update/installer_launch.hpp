#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo::update {

// The installer's arguments: "/UPDATE", "/MODE=" + mode, "/D=" + the program
// directory as one argument (spaces and all, never quoted).
std::vector<std::string> installer_arguments(bool portable, const std::filesystem::path& program_dir);

// Starts `program` with `arguments` as a process of its own session, without a
// shell and without waiting for it; it inherits no descriptor beyond the
// standard three. The system's error text when it cannot be started.
std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments);

}  // namespace velmo::update
