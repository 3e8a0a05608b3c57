#pragma once

#include "installer/payload.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo::installer {

// The program folder below a per-user or system prefix.
std::filesystem::path program_folder_in(const std::filesystem::path& prefix);

// The desktop entry's text with its Exec line pointing at `program`, quoted as
// desktop entries quote arguments (the path may hold spaces).
std::string with_exec_line(const std::string& desktop_entry, const std::filesystem::path& program);

// Places the payload's share/ files (menu entry, icons, metainfo) below
// `prefix`/share, each replaced in one step, and links `prefix`/bin/velmo-chat to
// the program. The reason (German) when something could not be written.
std::optional<std::string> install_desktop_files(const std::filesystem::path& prefix,
                                                 const std::vector<PayloadFile>& files);

}  // namespace velmo::installer
