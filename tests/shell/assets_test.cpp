#include "shell/assets.hpp"
#include "shell/csp.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo::shell {
namespace {

std::string compress(const std::string& text) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  return {reinterpret_cast<const char*>(out.data()), size};
}

std::string header(const AssetResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "<none>";
}

// A small table like the embedded one: files stay alive for the test's length.
struct Table {
  std::vector<std::pair<std::string, std::string>> files;  // path, compressed
  std::vector<EmbeddedAsset> assets;
  explicit Table(std::vector<std::pair<std::string, std::string>> plain) {
    for (auto& [path, text] : plain) files.emplace_back(path, compress(text));
    for (const auto& [path, packed] : files)
      assets.push_back({path, reinterpret_cast<const unsigned char*>(packed.data()), packed.size()});
  }
};

TEST(Assets, LookupFallsBackAndLabelsContent) {
  Table t({{"/index.html", "<main>"},
           {"/app.js", "js"},
           {"/about.html", "about"},
           {"/help/index.html", "help"},
           {"/logo-wide.png", "png"},
           {"/emotes.json", "{}"}});
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"", "<main>", "text/html"},
      {"/", "<main>", "text/html"},
      {"/app.js?v=3#x", "js", "text/javascript"},
      {"/about", "about", "text/html"},
      {"/help", "help", "text/html"},
      {"/help/", "help", "text/html"},
      {"/no/such/page", "<main>", "text/html"},
      {"/../../etc/passwd", "<main>", "text/html"},
      {"/logo-wide.png", "png", "image/png"},
      {"/emotes.json", "{}", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = serve_asset(t.assets, c.path, "CSP");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(header(r, "Content-Type"), c.type);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "velmo://localhost");
    EXPECT_EQ(header(r, "Content-Security-Policy"), std::string(c.type) == "text/html" ? "CSP" : "<none>");
  }
}

TEST(Assets, BrokenOrMissingAssetIsA500) {
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
  const EmbeddedAsset broken[] = {{"/index.html", garbage, sizeof garbage}};
  const auto r = serve_asset(broken, "/index.html", "CSP");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(header(r, "Content-Type"), "text/plain");
  EXPECT_FALSE(r.body.empty());

  const auto none = serve_asset({}, "/x", "CSP");
  EXPECT_EQ(none.status, 500);
  EXPECT_EQ(header(none, "Content-Type"), "text/plain");
}

TEST(Assets, TheEmbeddedPageIsComplete) {
  const char* expected[] = {"/index.html", "/app.js",      "/diagnostics.js",  "/platform.js",  "/hls.min.js",
                            "/style.css",  "/android.css", "/diagnostics.css", "/settings.css", "/panels.css",
                            "/look.css",   "/emotes.json", "/logo-wide.png"};
  for (const char* path : expected) {
    SCOPED_TRACE(path);
    const auto r = serve_asset(embedded_assets(), path, content_security_policy());
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.empty());
  }
  const auto fallback = serve_asset(embedded_assets(), "/unknown/page", content_security_policy());
  EXPECT_NE(fallback.body.find("<script src=\"app.js\"></script>"), std::string::npos);
  EXPECT_EQ(header(fallback, "Content-Security-Policy"), content_security_policy());
}

TEST(Assets, PolicyAdmitsOnlyWhatThePageNeeds) {
  const std::string csp = content_security_policy();
  for (const char* part : {"default-src 'self'", "script-src 'self';", "object-src 'none'", "frame-src 'none'",
                           "img-src 'self' data: blob: https: emote:", "worker-src 'self' blob:"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(csp.find(part), std::string::npos) << csp;
  }
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
}

}  // namespace
}  // namespace velmo::shell
