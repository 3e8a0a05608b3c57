/*
 * Finds the stream formats that no installed GStreamer decoder accepts, and words the result for
 * PackageKit and for the user. The table kDecoders ties each German name to its caps;
 * missing_stream_decoders returns these names and decoder_resources looks them up again, so a
 * renamed entry must match in callers that spell it out.
 */
#include "shell/stream_decoders.hpp"

#include "bootstrap/web_view_check.hpp"

#include <gst/gst.h>

namespace velmo::shell {

namespace {

bool decoder_exists(const char* caps_text) {
  GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
  GstCaps* caps = gst_caps_from_string(caps_text);
  // FALSE accepts decoders whose sink caps merely overlap these. The H.264 caps name no stream
  // format, so asking for a subset would turn down decoders that require one.
  GList* fitting = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
  const bool found = fitting != nullptr;
  gst_plugin_feature_list_free(fitting);
  gst_plugin_feature_list_free(decoders);
  gst_caps_unref(caps);
  return found;
}

struct Decoder {
  const char* name;
  const char* caps;
};
constexpr Decoder kDecoders[] = {
    {"H.264-Video", "video/x-h264"},
    {"AAC-Audio", "audio/mpeg, mpegversion=(int)4"},
};

}  // namespace

std::vector<std::string> missing_stream_decoders() {
  std::vector<std::string> missing;
  // Without a working GStreamer nothing can be decoded, so every format counts as missing.
  if (!gst_init_check(nullptr, nullptr, nullptr)) {
    for (const auto& decoder : kDecoders) missing.push_back(decoder.name);
    return missing;
  }
  for (const auto& decoder : kDecoders)
    if (!decoder_exists(decoder.caps)) missing.push_back(decoder.name);
  return missing;
}

std::vector<std::string> decoder_resources(const std::vector<std::string>& missing) {
  std::vector<std::string> resources;
  // Names outside the table drop out. "H.264-Video" becomes
  // "gstreamer|1.0|velmo-chat|H.264-Video-Decoder|decoder-video/x-h264".
  for (const auto& decoder : kDecoders)
    for (const auto& name : missing)
      if (name == decoder.name)
        resources.push_back(std::string("gstreamer|1.0|velmo-chat|") + decoder.name + "-Decoder|decoder-" +
                            decoder.caps);
  return resources;
}

std::string missing_decoder_text(const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  return "Für den Livestream fehlen Decoder für " + bootstrap::joined(missing, " und ") +
         ". Sie lassen sich über die Paketverwaltung nachinstallieren.";
}

}  // namespace velmo::shell
