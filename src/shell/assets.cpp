#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <array>

namespace velmo::shell {

namespace {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  for (const auto& asset : assets)
    if (asset.path == path) return &asset;
  return nullptr;
}

std::string_view strip_query_and_fragment(std::string_view path) {
  const auto cut = path.find_first_of("?#");
  return cut == std::string_view::npos ? path : path.substr(0, cut);
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const EmbeddedAsset* resolve(std::span<const EmbeddedAsset> assets, std::string_view request_path) {
  std::string path(strip_query_and_fragment(request_path));
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (const auto* hit = find_asset(assets, path)) return hit;
  if (const auto* hit = find_asset(assets, path + ".html")) return hit;
  std::string dir = path;
  if (dir.back() != '/') dir += '/';
  if (const auto* hit = find_asset(assets, dir + "index.html")) return hit;
  return find_asset(assets, "/index.html");
}

AssetResponse server_error(std::string text) {
  AssetResponse r;
  r.status = 500;
  r.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
  r.body = std::move(text);
  return r;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view ext, mime;
  };
  static constexpr std::array types{
      Type{".html", "text/html"},        Type{".js", "text/javascript"}, Type{".css", "text/css"},
      Type{".json", "application/json"}, Type{".png", "image/png"},      Type{".svg", "image/svg+xml"},
      Type{".ico", "image/x-icon"},      Type{".woff2", "font/woff2"},
  };
  for (const auto& t : types)
    if (ends_with(path, t.ext)) return t.mime;
  return "application/octet-stream";
}

bool brotli_decode(const unsigned char* data, std::size_t size, std::string& out) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return false;
  size_t available_in = size;
  const uint8_t* next_in = data;
  std::array<uint8_t, 64 * 1024> buffer{};
  BrotliDecoderResult result;
  do {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  return result == BROTLI_DECODER_RESULT_SUCCESS;
}

AssetResponse serve_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path, std::string_view csp) {
  const EmbeddedAsset* asset = resolve(assets, request_path);
  if (!asset) return server_error("Seite nicht gefunden: index.html fehlt im Programm.");
  AssetResponse r;
  if (!brotli_decode(asset->data, asset->size, r.body))
    return server_error("Datei " + std::string(asset->path) + " ist im Programm beschädigt.");
  const auto type = content_type_for(asset->path);
  r.headers.emplace_back("Content-Type", std::string(type));
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  if (type == "text/html") r.headers.emplace_back("Content-Security-Policy", std::string(csp));
  return r;
}

}  // namespace velmo::shell
