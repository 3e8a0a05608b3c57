// The web view library as the launcher looks for it, and one that is missing
// until a test "installs" it.
#pragma once

#include "support/temp_dir.hpp"
#include "velmo/build_settings.hpp"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

namespace velmo::test {

// The real file behind the library's name on this machine.
inline std::filesystem::path real_web_view_library() {
  const std::string name(settings::kWebViewLibrary);
  void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  link_map* map = nullptr;
  if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  return std::filesystem::canonical(map->l_name);
}

// A path that holds no library until install() links the real one there, as a
// package installation would bring it.
struct MissingWebView {
  TempDir dir;
  std::filesystem::path library = dir / "libwebkit2gtk-4.1.so.0";
  void install() { std::filesystem::create_symlink(real_web_view_library(), library); }
};

}  // namespace velmo::test
