/*
 * Builds the text key that stands for one host and port.
 */
#include "connection/endpoint.hpp"

#include "core/text.hpp"

namespace velmo::connection {

// Spaces go before dots: " IRC.Example.org. " with port 6697 gives "[irc.example.org]:6697".
std::string endpoint_key(std::string_view host, std::uint16_t port) {
  const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!host.empty() && is_space(host.front())) host.remove_prefix(1);
  while (!host.empty() && is_space(host.back())) host.remove_suffix(1);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return "[" + ascii_lower(host) + "]:" + std::to_string(port);
}

}  // namespace velmo::connection
