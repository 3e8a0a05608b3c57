// Builds the installer: the installer program, the release's files appended to
// it, and the trailer that lets it find and check them.
//   velmo-pack-installer <installer program> <output> <path in payload>=<file> ...
#include "installer/payload.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Replaces whatever out held. An empty file is a success and leaves out empty.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <installer program> <output> <path in payload>=<file> ...\n", argv[0]);
    return 2;
  }
  std::string whole;
  if (!read_file(argv[1], whole)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<velmo::installer::PayloadFile> files;
  // Files enter the payload in command-line order, and the first bad argument stops the run before
  // anything is written.
  for (int i = 3; i < argc; ++i) {
    const std::string spec = argv[i];
    const auto equals = spec.find('=');
    velmo::installer::PayloadFile file;
    // The split is at the first '=', so bin/app=build/a=b gives the path bin/app and the source
    // build/a=b. Without an '=', substr returns the whole argument and the npos test below rejects
    // it.
    file.path = spec.substr(0, equals);
    if (equals == std::string::npos || !velmo::installer::safe_relative_path(file.path)) {
      std::fprintf(stderr, "not <relative path>=<file>: %s\n", spec.c_str());
      return 2;
    }
    const std::string source = spec.substr(equals + 1);
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !read_file(source, file.content)) {
      std::fprintf(stderr, "cannot read %s\n", source.c_str());
      return 1;
    }
    // Only the owner's execute bit counts: 0700 becomes 0755 and 0660 becomes 0644, so the
    // builder's umask doesn't reach the payload.
    file.mode = (st.st_mode & S_IXUSR) ? 0755 : 0644;
    files.push_back(std::move(file));
  }
  // Must be taken before anything is appended: a program of 1000 bytes puts the payload at offset
  // 1000.
  const std::uint64_t offset = whole.size();
  const std::string payload = velmo::installer::encode_payload(files);
  whole += payload;
  whole += velmo::installer::encode_trailer(offset, payload);

  const std::string output = argv[2];
  // The temporary file sits beside the output, so the rename stays within one directory and a
  // failed write leaves an earlier output untouched.
  const std::string temp = output + ".tmp";
  {
    // The inner scope closes the stream before the file is renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::permissions(temp, std::filesystem::perms(0755), ec);
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::fprintf(stderr, "cannot write %s: %s\n", output.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
