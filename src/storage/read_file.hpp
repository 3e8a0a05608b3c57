#pragma once

#include <filesystem>
#include <string>

namespace velmo::storage {

// A whole file as read from disk. A missing file usually means "nothing stored
// yet" and is told apart from one that exists but cannot be read.
struct FileRead {
  enum class State { ok, missing, failed };
  State state = State::missing;
  std::string content;  // the file's bytes when ok
  std::string error;    // the system's error text when failed
};

FileRead read_whole_file(const std::filesystem::path& path);

}  // namespace velmo::storage
