// The emote scheme's name-to-path rule: whatever the page asks for, only a
// regular file directly inside the image cache is ever served.
#include "emotes/emote_responder.hpp"
#include "fuzz_check.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A cache with one image, a link to a file outside it and a sub-folder, made once.
struct Cache {
  fs::path root;
  fs::path dir;
  Cache() {
    std::string pattern = (fs::temp_directory_path() / "velmo-fuzz-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    dir = root / "cache";
    fs::create_directories(dir / "sub.png");
    std::ofstream(root / "secret.png") << "SECRET";
    std::ofstream(dir / "a.png") << "IMAGE";
    std::ofstream(dir / "sub.png" / "b.png") << "SECRET";
    fs::create_symlink(root / "secret.png", dir / "link.png");
  }
  ~Cache() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmo::fuzz::require;
  static const Cache cache;
  const auto answer = velmo::emotes::respond_emote(velmo::fuzz::as_text(data, size), cache.dir);
  require(answer.status == 200 || answer.status == 404, "the answer is an image or not found");
  if (answer.status == 200)
    require(answer.body == "IMAGE", "only the file inside the cache is served");
  else
    require(answer.body.empty(), "not found has no body");
  return 0;
}
