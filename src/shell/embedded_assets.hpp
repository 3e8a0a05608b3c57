#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velmo::shell {

// One page file as compiled into the executable, Brotli-compressed.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  const unsigned char* data;
  std::size_t size;
};

std::span<const EmbeddedAsset> embedded_assets();

}  // namespace velmo::shell
