#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::emotes {

// One answer of the emote scheme, independent of the web view.
struct EmoteAnswer {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers an emote request from the image cache `cache_dir` alone: the path,
// without its leading slashes and never percent-decoded, must be a valid image
// name of a regular file directly inside the cache. A symbolic link there is not
// followed. Everything else is 404 with an empty body. Runs on the window's
// request path, so it only reads.
EmoteAnswer respond_emote(std::string_view path, const std::filesystem::path& cache_dir);

}  // namespace velmo::emotes
