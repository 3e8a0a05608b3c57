// What the server and a bouncer play back from before: batches that hold such
// lines, and the server's own history asked for on joining.
#include "irc/session_logic.hpp"

namespace velmo::irc {
namespace {

bool is_playback_type(std::string_view type) {
  return type == "chathistory" || type == "draft/chathistory" || type == "znc.in/playback";
}

}  // namespace

void SessionLogic::on_batch(const IrcLine& line) {
  std::string_view reference = line.param(0);
  if (reference.size() < 2) return;
  const char sign = reference[0];
  reference.remove_prefix(1);
  if (sign == '-') {
    if (const auto it = batches_.find(reference); it != batches_.end()) batches_.erase(it);
    return;
  }
  if (sign != '+' || batches_.size() >= kMaxOpenBatches || reference.size() > 64) return;
  // A batch inside a played-back batch plays back as well.
  batches_[std::string(reference)] = is_playback_type(line.param(1)) || played_back(line);
}

bool SessionLogic::played_back(const IrcLine& line) const {
  bool tagged = false;
  const std::string_view reference = line.tag("batch", &tagged);
  if (!tagged) return false;
  const auto it = batches_.find(reference);
  return it != batches_.end() && it->second;
}

void SessionLogic::ask_for_history(std::string_view channel) {
  if (!caps_.enabled("draft/chathistory") || !caps_.enabled("batch")) return;
  const auto newest = events_.newest_kept_time(channel);
  const std::string from = newest ? "timestamp=" + format_server_time(*newest) : "*";
  push_protocol("CHATHISTORY LATEST " + std::string(channel) + " " + from + " " + std::to_string(history_limit_));
}

}  // namespace velmo::irc
