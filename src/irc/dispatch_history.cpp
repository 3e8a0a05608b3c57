// Batches: what the server and a bouncer play back from before, netsplits and
// their rejoins summed up in one line per channel; and the server's own history
// asked for on joining.
#include "connection/diagnostics.hpp"
#include "core/text.hpp"
#include "irc/session_logic.hpp"

namespace velmo::irc {
namespace {

bool is_playback_type(std::string_view type) {
  return type == "chathistory" || type == "draft/chathistory" || type == "znc.in/playback";
}

}  // namespace

void SessionLogic::on_batch(const IrcLine& line, std::int64_t wall) {
  std::string_view reference = line.param(0);
  if (reference.size() < 2) return;
  const char sign = reference[0];
  reference.remove_prefix(1);
  if (sign == '-') {
    if (const auto it = batches_.find(reference); it != batches_.end()) close_batch(it, wall);
    return;
  }
  if (sign != '+' || batches_.size() >= kMaxOpenBatches || reference.size() > 64) return;
  OpenBatch batch;
  batch.opened = now_;
  const std::string_view type = line.param(1);
  // A batch inside a played-back batch plays back as well.
  if (is_playback_type(type) || played_back(line)) {
    batch.kind = OpenBatch::Kind::playback;
  } else if (type == "netsplit" || type == "netjoin") {
    batch.kind = type == "netsplit" ? OpenBatch::Kind::netsplit : OpenBatch::Kind::netjoin;
    // Server names as the summary shows them, cut on a character boundary.
    const auto name = [](std::string_view text) {
      return std::string(text.substr(0, utf8_boundary_at_or_before(text, 100)));
    };
    batch.servers = name(line.param(2));
    if (!line.param(3).empty()) batch.servers += " ↔ " + name(line.param(3));
  }
  batches_[std::string(reference)] = std::move(batch);
}

void SessionLogic::close_batch(std::map<std::string, OpenBatch, std::less<>>::iterator it, std::int64_t wall) {
  const OpenBatch batch = std::move(it->second);
  batches_.erase(it);
  const bool split = batch.kind == OpenBatch::Kind::netsplit;
  if (!split && batch.kind != OpenBatch::Kind::netjoin) return;
  for (const auto& [channel, count] : batch.left)
    events_.system(channel,
                   (split ? "Netsplit: " : "Netjoin: ") + std::to_string(count) +
                       (split ? " Benutzer getrennt" : " Benutzer wieder da") +
                       (batch.servers.empty() ? "" : " (" + batch.servers + ")"),
                   wall);
}

void SessionLogic::close_expired_batches(Instant now, std::int64_t wall) {
  for (auto it = batches_.begin(); it != batches_.end();) {
    const auto next = std::next(it);
    if (now >= it->second.opened + timing_.batch_limit) close_batch(it, wall);
    it = next;
  }
}

SessionLogic::OpenBatch* SessionLogic::batch_of(const IrcLine& line) {
  bool tagged = false;
  const std::string_view reference = line.tag("batch", &tagged);
  if (!tagged) return nullptr;
  const auto it = batches_.find(reference);
  if (it == batches_.end()) return nullptr;
  // A server that keeps a batch open for ever does not keep its lines hidden for ever.
  if (++it->second.lines > kMaxBatchLines || now_ >= it->second.opened + timing_.batch_limit) {
    close_batch(it, wall_);
    return nullptr;
  }
  return &it->second;
}

bool SessionLogic::played_back(const IrcLine& line) {
  const OpenBatch* batch = batch_of(line);
  return batch && batch->kind == OpenBatch::Kind::playback;
}

SessionLogic::OpenBatch* SessionLogic::split_batch_of(const IrcLine& line) {
  OpenBatch* batch = batch_of(line);
  return batch && (batch->kind == OpenBatch::Kind::netsplit || batch->kind == OpenBatch::Kind::netjoin) ? batch
                                                                                                        : nullptr;
}

void SessionLogic::ask_for_history(std::string_view channel) {
  if (!caps_.enabled("draft/chathistory") || !caps_.enabled("batch")) return;
  const auto newest = events_.newest_kept_time(channel);
  const std::string from =
      newest ? "timestamp=" + connection::rfc3339_millis(WallClock::time_point(std::chrono::milliseconds(*newest)))
             : "*";
  push_protocol("CHATHISTORY LATEST " + std::string(channel) + " " + from + " " + std::to_string(history_limit_));
}

}  // namespace velmo::irc
