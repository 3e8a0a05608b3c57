#pragma once

#include "emotes/emote_config.hpp"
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

// Answers emote requests from the catalogue's image cache; unknown names get 404.
SchemeResponder emote_responder(emotes::EmoteConfig config);

}  // namespace velmo::shell
