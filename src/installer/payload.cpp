#include "installer/payload.hpp"

#include <openssl/sha.h>

#include <cstring>

namespace velmo::installer {

namespace {

constexpr char kFileEntry = 'F';
constexpr char kEnd = 'E';

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t get_u64(std::string_view in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

std::array<unsigned char, 32> sha256(std::string_view data) {
  std::array<unsigned char, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return digest;
}

// Reads the entries one by one; every length is checked against what is left.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool take(std::size_t n, std::string_view& out) {
    if (data_.size() - pos_ < n) return false;
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool take_u64(std::uint64_t& value) {
    std::string_view raw;
    if (!take(8, raw)) return false;
    value = get_u64(raw);
    return true;
  }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace

bool safe_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string encode_payload(const std::vector<PayloadFile>& files) {
  std::string out;
  for (const auto& file : files) {
    out.push_back(kFileEntry);
    put_u64(out, file.path.size());
    out += file.path;
    put_u64(out, file.mode);
    put_u64(out, file.content.size());
    out += file.content;
  }
  out.push_back(kEnd);
  return out;
}

std::string encode_trailer(std::uint64_t payload_offset, std::string_view payload) {
  std::string out;
  put_u64(out, payload_offset);
  const auto digest = sha256(payload);
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  out += kTrailerMagic;
  return out;
}

std::optional<std::vector<PayloadFile>> decode_installer(std::string_view whole, std::string& error) {
  error = "Die Installationsdatei ist beschädigt oder unvollständig. Bitte erneut herunterladen.";
  if (whole.size() < kTrailerBytes) return std::nullopt;
  const std::string_view trailer = whole.substr(whole.size() - kTrailerBytes);
  if (trailer.substr(40) != kTrailerMagic) return std::nullopt;
  const std::uint64_t offset = get_u64(trailer);
  if (offset > whole.size() - kTrailerBytes) return std::nullopt;
  const std::string_view payload = whole.substr(offset, whole.size() - kTrailerBytes - offset);
  const auto digest = sha256(payload);
  if (std::memcmp(digest.data(), trailer.data() + 8, digest.size()) != 0) return std::nullopt;

  std::vector<PayloadFile> files;
  Reader reader(payload);
  for (;;) {
    std::string_view kind;
    if (!reader.take(1, kind)) return std::nullopt;
    if (kind[0] == kEnd) break;
    if (kind[0] != kFileEntry) return std::nullopt;
    std::uint64_t path_size = 0, mode = 0, size = 0;
    std::string_view path, content;
    if (!reader.take_u64(path_size) || !reader.take(path_size, path) || !reader.take_u64(mode) ||
        !reader.take_u64(size) || !reader.take(size, content))
      return std::nullopt;
    if (!safe_relative_path(path)) return std::nullopt;
    files.push_back({std::string(path), static_cast<std::uint32_t>(mode & 0777), std::string(content)});
  }
  if (!reader.at_end()) return std::nullopt;
  return files;
}

}  // namespace velmo::installer
