#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::storage {

// Replaces `target` with `bytes` so that a reader (or a crash at any moment) sees
// either the old or the new content: a new temporary file beside the target,
// flushed to disk, then renamed onto it. Creates missing parent directories. The
// files are readable by the user alone. Returns the system's error text on failure,
// having removed the temporary file.
std::optional<std::string> atomic_write(const std::filesystem::path& target, std::string_view bytes);

// The temporary name for the n-th atomic write of process `pid`:
// `config.json` → `config.tmp.{pid}.{n}`.
std::filesystem::path temporary_path(const std::filesystem::path& target, long pid, unsigned long n);

// Removes the temporary files in `dir` that a killed process left behind: names of
// the form `{stem}.tmp.{pid}.{n}` whose process no longer runs. A process that
// still runs may be in the middle of its write, so its files stay. Returns how
// many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir);

}  // namespace velmo::storage
