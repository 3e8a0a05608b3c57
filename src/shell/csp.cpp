#include "shell/csp.hpp"

#include "velmo/build_settings.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::shell {

namespace {

// Outside the loopback test build the port is 443 and must not be named.
std::string https_source(std::string_view host) {
  std::string source = "https://" + std::string(host);
  if (settings::kWebPort != 443) source += ":" + std::to_string(settings::kWebPort);
  return source;
}

// A directive's sources, each named once, in the order first given.
class Sources {
 public:
  Sources(std::initializer_list<std::string> first) {
    for (const auto& source : first) add(source);
  }
  void add(const std::string& source) {
    if (std::find(list_.begin(), list_.end(), source) == list_.end()) list_.push_back(source);
  }
  std::string text() const {
    std::string out;
    for (const auto& source : list_) out += (out.empty() ? "" : " ") + source;
    return out;
  }

 private:
  std::vector<std::string> list_;
};

// Stream hosts that the community wildcard does not cover are named on their own:
// the player fetches playlists and segments, and plays what it fetched.
void add_stream_hosts(Sources& sources) {
  const std::string suffix = "." + std::string(settings::kCommunityDomain);
  for (const std::string_view host : {settings::kStreamHost, settings::kStreamFallbackHost})
    if (!host.ends_with(suffix)) sources.add(https_source(host));
}

}  // namespace

std::string content_security_policy() {
  const std::string community = https_source("*." + std::string(settings::kCommunityDomain));
  Sources connect{"'self'", community, https_source(settings::kRadioHost), https_source(settings::kListenerApiHost)};
  add_stream_hosts(connect);
  Sources media{"'self'", "blob:", community};
  add_stream_hosts(media);
  // The command channel is WebKit's script-message handler, which needs no
  // connect source; emote pictures come from the emote: scheme.
  const std::vector<std::pair<std::string_view, std::string>> directives = {
      {"default-src", "'self'"},
      {"base-uri", "'self'"},
      {"connect-src", connect.text()},
      {"font-src", "'self'"},
      {"form-action", "'self'"},
      {"frame-src", "'none'"},
      {"img-src", "'self' data: blob: https: emote:"},
      {"media-src", media.text()},
      {"object-src", "'none'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"style-src-attr", "'unsafe-inline'"},
      {"worker-src", "'self' blob:"},
  };
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += std::string(name) + " " + sources;
  }
  return policy;
}

}  // namespace velmo::shell
