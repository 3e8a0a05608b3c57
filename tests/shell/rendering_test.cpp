/*
 * Builds small imitation device folders and checks which of them gpu_device_present takes for a
 * GPU. Each case gets its own temporary folder, so no files carry over.
 */
#include "shell/rendering.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmo::shell {
namespace {

TEST(Rendering, OnlyARenderNodeOrNvidiasDeviceCountsAsAGpu) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // below the stand-in /dev
    bool gpu;
  };
  const Case cases[] = {
      {"no dri folder at all", {}, false},
      {"a display card without a render node", {"dri/card0"}, false},
      {"a render node", {"dri/card0", "dri/renderD128"}, true},
      {"NVIDIA's own device", {"nvidia0", "nvidiactl"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dev;
    for (const char* file : c.files) {
      // Creates "dri" where a name needs it. Ordinary files suffice, since the check must not
      // depend on real device nodes.
      std::filesystem::create_directories((dev.path() / file).parent_path());
      std::ofstream(dev.path() / file).put('\n');
    }
    EXPECT_EQ(gpu_device_present(dev.path()), c.gpu);
  }
}

}  // namespace
}  // namespace velmo::shell
