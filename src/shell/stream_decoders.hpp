#pragma once

#include <string>
#include <vector>

namespace velmo::shell {

// The packages that bring the stream's decoders, named when no package service answers.
inline const std::vector<std::string> kDecoderPackages = {"gstreamer1.0-libav", "gstreamer1.0-plugins-bad"};

// The stream's decoders that GStreamer lacks here, by their German names
// ("H.264-Video", "AAC-Audio"); empty when the stream can play.
std::vector<std::string> missing_stream_decoders();
// The GStreamer resources for those decoders, as PackageKit's
// InstallGStreamerResources expects them.
std::vector<std::string> decoder_resources(const std::vector<std::string>& missing);
// The German hint for the stream area; empty when nothing is missing.
std::string missing_decoder_text(const std::vector<std::string>& missing);

}  // namespace velmo::shell
