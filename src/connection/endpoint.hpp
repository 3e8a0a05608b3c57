#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::connection {

// "[host]:port" with the host trimmed, without trailing dots and in lower case,
// so every spelling of one server names the same endpoint.
std::string endpoint_key(std::string_view host, std::uint16_t port);

}  // namespace velmo::connection
