#include "shell/csp.hpp"

#include "velmo/build_settings.hpp"

#include <algorithm>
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

// Whether a blank-separated source list names `source`.
bool names(std::string_view list, std::string_view source) {
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == source) return true;
    at = end + 1;
  }
  return false;
}

// Stream hosts that the community wildcard does not cover are named on their own:
// the player fetches playlists and segments, and plays what it fetched.
std::string stream_sources() {
  std::string sources;
  const std::string suffix = "." + std::string(settings::kCommunityDomain);
  for (const std::string_view host : {settings::kStreamHost, settings::kStreamFallbackHost}) {
    const std::string source = https_source(host);
    if (!host.ends_with(suffix) && !names(sources, source)) sources += (sources.empty() ? "" : " ") + source;
  }
  return sources;
}

// Adds each source of `extra` that `list` does not name yet.
std::string with_sources(std::string list, std::string_view extra) {
  for (std::size_t at = 0; at < extra.size();) {
    const std::size_t end = std::min(extra.find(' ', at), extra.size());
    const std::string_view source = extra.substr(at, end - at);
    if (!source.empty() && !names(list, source)) list += " " + std::string(source);
    at = end + 1;
  }
  return list;
}

}  // namespace

std::string content_security_policy() {
  const std::string community = https_source("*." + std::string(settings::kCommunityDomain));
  std::string connect = "'self' " + community + " " + https_source(settings::kRadioHost);
  if (settings::kListenerApiHost != settings::kRadioHost) connect += " " + https_source(settings::kListenerApiHost);
  const std::string streams = stream_sources();
  connect = with_sources(connect, streams);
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
      {"media-src", with_sources("'self' blob: " + community, streams)},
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
