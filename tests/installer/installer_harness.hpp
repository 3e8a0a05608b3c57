#pragma once

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmo::installer::test {

namespace fs = std::filesystem;
using velmo::test::read_text;
using velmo::test::write_text;

// A program that only writes down that it was started, and with which version.
inline std::string fake_program(const std::string& version, const fs::path& started) {
  return "#!/bin/sh\nprintf '%s\\n' '" + version + "' >> '" + started.string() + "'\n";
}

// Every entry below `dir`: regular files by content, links by their target,
// folders by name, so "left whole" can be compared exactly.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), dir).string();
    if (it->is_symlink())
      entries[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      entries[name] = "/";
    else
      entries[name] = read_text(it->path());
  }
  return entries;
}

// Names in `dir` (not below it).
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Finished {
  int exit_code = -1;
  std::string output;
};

// Runs `program` with `arguments`; a file size limit stands in for a full disk.
inline Finished run(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output,
                    std::optional<rlim_t> file_size_limit = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<std::string> storage{program.string()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The limit file was written by a child; reading it is not limited.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_text(output)};
}

// Waits up to ten seconds for a whole line in `file`, which a detached process
// writes; its shell creates the file before the line is in it.
inline bool wait_for_line(const fs::path& file) {
  return velmo::test::eventually([&] { return fs::exists(file) && read_text(file).ends_with('\n'); },
                                 std::chrono::seconds(10));
}

// An installer packed at test time from the real installer program, with the
// given payload files (path in payload → content).
inline fs::path pack(const fs::path& work, const std::map<std::string, std::string>& files,
                     const std::string& name = "VelmoChat_Duzovu_9.0.0-x86_64.run") {
  std::vector<std::string> arguments{VELMO_INSTALLER_STUB, (work / name).string()};
  int index = 0;
  for (const auto& [path, content] : files) {
    const fs::path source = work / "payload-sources" / std::to_string(index++);
    write_text(source, content);
    if (path == "program/velmo-chat") fs::permissions(source, fs::perms(0755));
    arguments.push_back(path + "=" + source.string());
  }
  const Finished packed = run(VELMO_PACK_INSTALLER, arguments, work / "pack-output.txt");
  EXPECT_EQ(packed.exit_code, 0) << packed.output;
  return work / name;
}

}  // namespace velmo::installer::test
