#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::update {

// The folder for downloads in the shared temporary directory, made for this user
// alone: created with mode 0700, and refused when it is a symbolic link, belongs
// to someone else or others may write to it, because the installer is started
// from there after its check. The system's (or our) error text on failure.
std::optional<std::string> prepare_private_folder(const std::filesystem::path& folder);

// The partial file of a download: created anew (an old one is truncated, a
// symbolic link in its place is refused), written in order, closed by its owner.
class PartialFile {
 public:
  PartialFile() = default;
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  std::optional<std::string> create(const std::filesystem::path& path);
  std::optional<std::string> write(std::string_view bytes);
  // Flushes to disk and closes.
  std::optional<std::string> finish();

 private:
  int fd_ = -1;
};

}  // namespace velmo::update
