#pragma once

#include "shell/embedded_assets.hpp"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::shell {

// One answer of the page scheme, independent of WebKit.
struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type first
  std::string body;
};

// The page's origin as the web view sees it.
inline constexpr std::string_view kPageOrigin = "velmo://localhost";

// Looks a request path up among the compiled-in files: query and fragment are
// dropped; an empty path means index.html; an unknown path falls back to
// "{path}.html", then "{path}/index.html", then index.html. HTML answers carry the
// Content-Security-Policy. When nothing can be produced, the answer is 500 text/plain.
AssetResponse serve_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path, std::string_view csp);

// The MIME type for a file name, by extension.
std::string_view content_type_for(std::string_view path);

// Decompresses a Brotli stream; false when it is damaged.
bool brotli_decode(const unsigned char* data, std::size_t size, std::string& out);

}  // namespace velmo::shell
