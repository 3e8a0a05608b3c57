/*
 * Answers image requests from the cache directory: the name is checked first, then the file is
 * read whole, and any failure along the way becomes the same 404.
 */
#include "emotes/emote_responder.hpp"

#include "emotes/image_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace velmo::emotes {

namespace {

// Reads a regular file without following a symbolic link in its last component
// and without waiting on a FIFO or device that pretends to be an image.
std::optional<std::string> read_regular_file(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open itself from hanging on a FIFO without a writer; the file type can
  // only be tested afterwards.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat st {};
  // Asks the open descriptor rather than the path, so the test and the read concern the same file
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
    // Zero means end of file and a negative value a read error. In that case the partial data is
    // dropped, so a truncated image is never served.
    if (n == 0) content = std::move(data);
  }
  ::close(fd);
  return content;
}

EmoteAnswer not_found() {
  EmoteAnswer answer;
  answer.status = 404;
  // Sent with the error too, so that a page of another origin can see the 404 status.
  answer.headers = {{"Access-Control-Allow-Origin", "*"}};
  return answer;
}

}  // namespace

EmoteAnswer respond_emote(std::string_view path, const std::filesystem::path& cache_dir) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Checked before the name is joined to the directory, so a refused name never reaches the file
  // system.
  if (!is_valid_image_name(path)) return not_found();
  auto content = read_regular_file(cache_dir / std::string(path));
  if (!content) return not_found();
  EmoteAnswer answer;
  answer.status = 200;
  // "no-cache" allows a stored copy but demands revalidation before each reuse.
  answer.headers = {{"Access-Control-Allow-Origin", "*"},
                    {"Content-Type", std::string(image_content_type(path))},
                    {"Cache-Control", "no-cache"}};
  answer.body = std::move(*content);
  return answer;
}

}  // namespace velmo::emotes
