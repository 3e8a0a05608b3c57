#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace velmo::shell {

// Whether the machine has a GPU driver WebKit can render with: a DRM render node
// (/dev/dri/renderD*) or NVIDIA's own device. `dev` is /dev, or a stand-in.
bool gpu_device_present(const std::filesystem::path& dev = "/dev");

// Without a GPU driver WebKit would composite through Mesa's software rasteriser:
// every caret blink repaints the window through LLVM-compiled shaders (a fifth of
// a core at rest) and every layer keeps a texture in main memory. There the view
// paints in software directly, which costs a fraction of both; with a GPU it
// composites as usual.
void choose_rendering(WebKitSettings* settings, const std::filesystem::path& dev = "/dev");

}  // namespace velmo::shell
