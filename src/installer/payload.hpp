#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::installer {

// One file of the installer's payload. Paths are relative, '/'-separated, and
// never climb out of the folder they are unpacked into.
struct PayloadFile {
  std::string path;
  std::uint32_t mode = 0644;
  std::string content;
};

// The end of an installer file: where its payload starts, the payload's SHA-256,
// and a fixed marker, so a cut or altered file is recognised before anything is
// written.
inline constexpr std::string_view kTrailerMagic = "VELMORUN";
inline constexpr std::size_t kTrailerBytes = 8 + 32 + 8;

// A path that may be unpacked: relative, no empty, "." or ".." parts.
bool safe_relative_path(std::string_view path);

// The payload bytes for `files` (the installer is the stub, these bytes, then
// the trailer).
std::string encode_payload(const std::vector<PayloadFile>& files);
std::string encode_trailer(std::uint64_t payload_offset, std::string_view payload);

// The files of an installer's payload; the reason in `error` (German, shown to
// the user) when the file is cut, altered or not an installer at all.
std::optional<std::vector<PayloadFile>> decode_installer(std::string_view whole_file, std::string& error);

}  // namespace velmo::installer
