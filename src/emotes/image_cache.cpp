#include "emotes/image_cache.hpp"

#include "core/runtime.hpp"
#include "emotes/image_name.hpp"
#include "storage/atomic_write.hpp"
#include "web_client/deadline.hpp"
#include "web_client/https_client.hpp"

#include <set>
#include <vector>

namespace velmo::emotes {

namespace fs = std::filesystem;

namespace {

struct RemoteFolder {
  std::string host;
  std::string path_prefix;  // without the leading "/", ending in "/"
};

std::optional<RemoteFolder> split_remote_base(std::string_view base) {
  constexpr std::string_view kHttps = "https://";
  if (base.substr(0, kHttps.size()) != kHttps) return std::nullopt;
  base.remove_prefix(kHttps.size());
  const auto slash = base.find('/');
  RemoteFolder folder;
  folder.host = std::string(base.substr(0, slash));
  if (slash != std::string_view::npos) folder.path_prefix = std::string(base.substr(slash + 1));
  if (!folder.path_prefix.empty() && folder.path_prefix.back() != '/') folder.path_prefix.push_back('/');
  if (folder.host.empty()) return std::nullopt;
  return folder;
}

// Creates the directory, deletes stale pictures and lists the names to fetch;
// nothing when the directory cannot be made.
std::optional<std::vector<std::string>> prepare_directory(const fs::path& dir, const std::set<std::string>& wanted) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_valid_image_name(name) && !wanted.contains(name)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
  std::vector<std::string> missing;
  for (const auto& name : wanted) {
    std::error_code status_error;
    const auto status = fs::symlink_status(dir / name, status_error);
    const bool present =
        !status_error && fs::is_regular_file(status) && fs::file_size(dir / name, status_error) > 0 && !status_error;
    if (!present) missing.push_back(name);
  }
  return missing;
}

}  // namespace

asio::awaitable<void> sync_image_cache(const Catalogue& catalogue, const EmoteConfig& config,
                                       asio::thread_pool& blocking) {
  const auto folder = split_remote_base(catalogue.remote_base_url);
  if (!folder) co_return;
  std::set<std::string> wanted;
  for (const auto& [code, file] : catalogue.emotes) wanted.insert(file);
  const fs::path dir = config.image_dir();
  const auto missing = co_await run_blocking(blocking, [&] { return prepare_directory(dir, wanted); });
  if (!missing) co_return;

  const web_client::WebHost host{folder->host, config.port};
  for (const auto& name : *missing) {
    auto body = co_await web_client::within(
        config.timing.image_timeout, web_client::fetch_checked(host, "/" + folder->path_prefix + name, kImageMaxBody));
    if (!body || !body->ok()) continue;
    co_await run_blocking(blocking, [&] { return storage::atomic_write(dir / name, body->value()); });
  }
}

}  // namespace velmo::emotes
