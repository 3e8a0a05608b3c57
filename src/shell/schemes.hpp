#pragma once

#include "shell/assets.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace velmo::shell {

// Answers a request of one custom scheme from its path.
using SchemeResponder = std::function<AssetResponse(std::string_view path)>;

// Registers `scheme` on `context`, secure and CORS-enabled but never local (a
// local scheme breaks same-origin fetches and blocks emote pictures).
void register_scheme(WebKitWebContext* context, const char* scheme, SchemeResponder responder);

// Until the emote cache answers, every emote request is unknown.
AssetResponse emote_not_found(std::string_view path);

}  // namespace velmo::shell
