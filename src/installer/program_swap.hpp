#pragma once

#include "bootstrap/program_names.hpp"
#include "installer/payload.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo::installer {

// The executable inside the program folder that is started (the launcher), and
// the window program that it becomes.
inline constexpr std::string_view kProgramName = bootstrap::kLauncherName;
inline constexpr std::string_view kWindowProgramName = bootstrap::kWindowProgramName;
// Payload files below this folder make up the program folder.
inline constexpr std::string_view kProgramPrefix = "program/";

// True once no process runs `dir`/velmo-chat or `dir`/velmo-chat-window any
// more; false when one still does after `bound`.
bool wait_until_program_ended(const std::filesystem::path& dir, std::chrono::milliseconds bound);

// Replaces the program folder `dir` with the program files of `files`: they are
// unpacked into a new folder beside it, whatever else `dir` holds (the portable
// data, the flag file) is copied over without following any symbolic link, and
// the two folders are swapped in one step. On failure the old folder is left
// exactly as it was and the reason is returned (German). `dir` may be missing
// (a first installation); it must not be a symbolic link.
std::optional<std::string> replace_program_folder(const std::filesystem::path& dir,
                                                  const std::vector<PayloadFile>& files);

// Starts `dir`/velmo-chat as a process of its own, provided it is still the file
// this installer wrote there. The reason when it cannot.
std::optional<std::string> start_program(const std::filesystem::path& dir);

}  // namespace velmo::installer
