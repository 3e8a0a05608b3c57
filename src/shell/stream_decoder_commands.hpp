#pragma once

#include "app/app.hpp"

#include <functional>
#include <string>
#include <vector>

namespace velmo::shell {

// get_stream_decoders: {"missing": [German names], "text": the stream area's hint
// or ""}. install_stream_decoders: asks the desktop's package service for the
// missing decoders and answers as get_stream_decoders does afterwards, or fails
// with the reason and the packages to install by hand.
// `missing` looks the decoders up (GStreamer's registry, rescanned after an
// installation, unless a test says otherwise).
void register_stream_decoder_commands(app::App& app, std::function<std::vector<std::string>()> missing = {});

}  // namespace velmo::shell
