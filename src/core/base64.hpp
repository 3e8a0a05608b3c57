#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Standard base64 with padding, as sealed passwords and SASL use it.
std::string base64_encode(std::string_view raw);
// Nothing for text that is not whole base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velmo
