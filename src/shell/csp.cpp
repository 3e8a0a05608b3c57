#include "shell/csp.hpp"

#include "velmo/build_settings.hpp"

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

}  // namespace

std::string content_security_policy() {
  const std::string community = https_source("*." + std::string(settings::kCommunityDomain));
  std::string connect = "'self' " + community + " " + https_source(settings::kRadioHost);
  if (settings::kListenerApiHost != settings::kRadioHost) connect += " " + https_source(settings::kListenerApiHost);
  // The command channel is WebKit's script-message handler, which needs no
  // connect source; emote pictures come from the emote: scheme.
  const std::vector<std::pair<std::string_view, std::string>> directives = {
      {"default-src", "'self'"},
      {"base-uri", "'self'"},
      {"connect-src", connect},
      {"font-src", "'self'"},
      {"form-action", "'self'"},
      {"frame-src", "'none'"},
      {"img-src", "'self' data: blob: https: emote:"},
      {"media-src", "'self' blob: " + community},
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
