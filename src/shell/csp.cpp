#include "shell/csp.hpp"

#include "velmo/build_settings.hpp"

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
  const std::string community_subdomains = https_source("*." + std::string(settings::kCommunityDomain));
  const std::string radio = https_source(settings::kRadioHost);
  // The command channel is WebKit's script-message handler, which needs no
  // connect source; emote pictures come from the emote: scheme.
  return "default-src 'self'; "
         "base-uri 'self'; "
         "connect-src 'self' " + community_subdomains + " " + radio + "; "
         "font-src 'self'; "
         "form-action 'self'; "
         "frame-src 'none'; "
         "img-src 'self' data: blob: https: emote:; "
         "media-src 'self' blob: " + community_subdomains + "; "
         "object-src 'none'; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "style-src-attr 'unsafe-inline'; "
         "worker-src 'self' blob:";
}

}  // namespace velmo::shell
