// Who is in which channel: JOIN, PART, QUIT, NICK, KICK, MODE, the NAMES and WHO
// replies, the 005 mode tables, and the batched member-list events.
#include "irc/irc_config.hpp"
#include "irc/session_logic.hpp"

#include <algorithm>

namespace velmo::irc {
namespace {

bool in_any_channel(const ChannelMembers& members, std::string_view nick) {
  const std::string key(nick);
  for (const auto& [channel, nicks] : members)
    if (nicks.count(key)) return true;
  return false;
}

}  // namespace

int SessionLogic::prefix_rank(std::string_view prefix) const {
  if (prefix.empty()) return 0;
  const std::size_t pos = prefix_chars_.find(prefix[0]);
  return pos == std::string::npos ? 0 : static_cast<int>(prefix_chars_.size() - pos);
}

// The host map and the away set know only members of a channel, so nicks that
// come and go cannot make them grow without bound.
void SessionLogic::forget_nicks_not_in_channels() {
  std::set<std::string> present;
  for (const auto& [channel, nicks] : members_)
    for (const auto& [nick, prefix] : nicks) present.insert(ascii_lower(nick));
  std::erase_if(hosts_, [&](const auto& e) { return !present.count(e.first); });
  std::erase_if(away_, [&](const auto& nick) { return !present.count(nick); });
}

void SessionLogic::forget_if_gone(std::string_view nick) {
  if (in_any_channel(members_, nick)) return;
  const std::string lower = ascii_lower(nick);
  hosts_.erase(lower);
  away_.erase(lower);
}

void SessionLogic::on_join(const IrcLine& line, std::int64_t wall) {
  const std::string channel(line.param(0));
  if (channel.empty()) return;
  const std::string nick(line.source_nick());
  // A nameless member could never leave again and would be asked for with an empty WHO.
  if (nick.empty()) return;
  const bool own = is_own(nick);
  auto& entry = members_[channel];
  if (own) entry.clear();
  entry[nick] = "";
  if (own) {
    // Whoever is still here comes back with the NAMES that follow.
    forget_nicks_not_in_channels();
    events_.joined(channel);
  }
  if (OpenBatch* rejoin = own ? nullptr : split_batch_of(line))
    ++rejoin->left[channel];
  else
    events_.system(channel, "→ " + nick + " hat " + channel + " betreten.", wall);
  if (own) ask_for_history(channel);
  if (!own && !line.source_host().empty()) hosts_[ascii_lower(nick)] = std::string(line.source_host());
  mark_changed(channel);
}

void SessionLogic::on_part(const IrcLine& line, std::int64_t wall) {
  const std::string channel(line.param(0));
  if (channel.empty()) return;
  const std::string nick(line.source_nick());
  if (is_own(nick)) {
    members_.erase(channel);
    events_.parted(channel);
    forget_nicks_not_in_channels();
    return;
  }
  if (const auto it = members_.find(channel); it != members_.end()) it->second.erase(nick);
  events_.system(channel, "← " + nick + " hat " + channel + " verlassen.", wall);
  forget_if_gone(nick);
  mark_changed(channel);
}

void SessionLogic::on_quit_of(const IrcLine& line, std::int64_t wall) {
  const std::string nick(line.source_nick());
  const std::string lower = ascii_lower(nick);
  const std::string_view reason = line.last();
  away_.erase(lower);
  hosts_.erase(lower);
  std::vector<std::string> channels;
  for (auto& [channel, nicks] : members_)
    if (nicks.erase(nick)) channels.push_back(channel);
  OpenBatch* split = split_batch_of(line);
  const std::string text = reason.empty() ? "← " + nick + " hat IRC verlassen."
                                          : "← " + nick + " hat IRC verlassen (" + std::string(reason) + ").";
  for (const auto& channel : channels) {
    // In a netsplit, one line per channel sums up everyone at the batch's end.
    if (split)
      ++split->left[channel];
    else
      events_.system(channel, text, wall);
    mark_changed(channel);
  }
}

void SessionLogic::on_nick(const IrcLine& line, std::int64_t wall) {
  const std::string new_nick(line.param(0));
  if (new_nick.empty()) return;
  const std::string old_nick(line.source_nick());
  const bool own = is_own(old_nick);
  if (own) {
    nick_ = new_nick;
    events_.status(true, false, nick_, settings_.host_text);
    identify(true, wall);
  }
  const std::string old_lower = ascii_lower(old_nick), new_lower = ascii_lower(new_nick);
  if (away_.erase(old_lower)) away_.insert(new_lower);
  std::vector<std::string> channels;
  for (auto& [channel, nicks] : members_) {
    const auto it = nicks.find(old_nick);
    if (it == nicks.end()) continue;
    std::string prefix = std::move(it->second);
    nicks.erase(it);
    nicks[new_nick] = std::move(prefix);
    channels.push_back(channel);
  }
  if (channels.empty() && own) channels.emplace_back(kServerTab);
  if (!own && !line.source_host().empty()) {
    if (const auto it = hosts_.find(old_lower); it != hosts_.end()) {
      std::string host = std::move(it->second);
      hosts_.erase(it);
      hosts_[new_lower] = std::move(host);
    }
  }
  const std::string text = "* " + old_nick + " ist jetzt bekannt als " + new_nick;
  for (const auto& channel : channels) {
    events_.system(channel, text, wall);
    mark_changed(channel);
  }
}

void SessionLogic::on_kick(const IrcLine& line, std::int64_t wall) {
  const std::string channel(line.param(0));
  const std::string victim(line.param(1));
  if (channel.empty() || victim.empty()) return;
  const std::string_view reason = line.params.size() >= 3 ? line.last() : std::string_view();
  const std::string sender(line.source_nick());
  const bool own = is_own(victim);
  // A kick keeps the channel known (its list just empties); it never creates one.
  if (const auto it = members_.find(channel); it != members_.end()) {
    if (own)
      it->second.clear();
    else
      it->second.erase(victim);
  }
  events_.system(channel,
                 reason.empty() ? "⚡ " + victim + " wurde von " + sender + " gekickt."
                                : "⚡ " + victim + " wurde von " + sender + " gekickt (" + std::string(reason) + ").",
                 wall);
  if (own)
    forget_nicks_not_in_channels();
  else
    forget_if_gone(victim);
  mark_changed(channel);
}

void SessionLogic::on_mode(const IrcLine& line, std::int64_t wall) {
  const std::string channel(line.param(0));
  if (!(channel.starts_with('#') || channel.starts_with('&')) || line.params.size() < 2) return;
  const std::string_view modes = line.params[1];
  std::size_t next_arg = 2;
  bool adding = true, changed = false;
  for (const char mode : modes) {
    if (mode == '+' || mode == '-') {
      adding = mode == '+';
      continue;
    }
    const std::size_t prefix_index = prefix_modes_.find(mode);
    if (prefix_index != std::string::npos) {
      if (next_arg >= line.params.size()) continue;
      const std::string target(line.params[next_arg++]);
      const std::string prefix(1, prefix_chars_[prefix_index]);
      const auto ch = members_.find(channel);
      if (ch == members_.end()) continue;
      const auto member = ch->second.find(target);
      if (member == ch->second.end()) continue;
      if (adding && prefix_rank(prefix) > prefix_rank(member->second)) {
        member->second = prefix;
        changed = true;
      } else if (!adding && member->second == prefix) {
        member->second.clear();
        changed = true;
      }
    } else if (list_modes_.find(mode) != std::string::npos || param_modes_.find(mode) != std::string::npos ||
               (adding && set_param_modes_.find(mode) != std::string::npos)) {
      if (next_arg < line.params.size()) ++next_arg;
    }
  }
  std::string_view sender = line.has_prefix ? line.source_nick() : std::string_view();
  if (sender.empty()) sender = "Server";
  std::string text = "* " + std::string(sender) + " setzt Modus";
  for (std::size_t i = 1; i < line.params.size(); ++i) {
    text += ' ';
    text += line.params[i];
  }
  events_.system(channel, text, wall);
  if (changed) mark_changed(channel);
}

void SessionLogic::on_isupport(const IrcLine& line) {
  for (std::size_t i = 1; i < line.params.size(); ++i) {
    const std::string_view token = line.params[i];
    if (token.starts_with("PREFIX=(")) {
      const std::string_view body = token.substr(8);
      const std::size_t close = body.find(')');
      if (close == std::string_view::npos || close == 0) continue;
      const std::string_view modes = body.substr(0, close), chars = body.substr(close + 1);
      // Prefixes are handled one byte at a time, so only printable ASCII pairs up.
      const auto printable = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F; });
      };
      if (modes.size() != chars.size() || !printable(modes) || !printable(chars)) continue;
      prefix_modes_ = modes;
      prefix_chars_ = chars;
    } else if (token.starts_with("CHATHISTORY=")) {
      // The most the server gives at once; 0 says it sets no bound of its own.
      std::size_t limit = 0;
      const std::string_view digits = token.substr(12);
      if (digits.empty() || digits.size() > 6 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      for (const char c : digits) limit = limit * 10 + static_cast<std::size_t>(c - '0');
      history_limit_ = limit == 0 ? 100 : std::min<std::size_t>(limit, 1000);
    } else if (token.starts_with("CHANMODES=")) {
      std::vector<std::string_view> lists;
      std::string_view rest = token.substr(10);
      while (true) {
        const std::size_t comma = rest.find(',');
        lists.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (lists.size() != 4) continue;
      list_modes_ = lists[0];
      param_modes_ = lists[1];
      set_param_modes_ = lists[2];
      flag_modes_ = lists[3];
    }
  }
}

void SessionLogic::on_names_reply(const IrcLine& line) {
  const std::string channel(line.param(2));
  // Like a JOIN without channel: a reply naming none has nothing to fill, and a
  // nameless entry would later be asked for with an empty WHO.
  if (channel.empty()) return;
  const bool fresh = names_in_progress_.insert(channel).second;
  auto& entry = members_[channel];
  if (fresh) entry.clear();
  std::string_view names = line.param(3);
  while (!names.empty()) {
    const std::size_t space = names.find(' ');
    std::string_view name = names.substr(0, space);
    names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    std::size_t strip = 0;
    int best = 0;
    char best_char = 0;
    while (strip < name.size() && prefix_chars_.find(name[strip]) != std::string::npos) {
      const int rank = prefix_rank(name.substr(strip, 1));
      if (rank > best) {
        best = rank;
        best_char = name[strip];
      }
      ++strip;
    }
    name.remove_prefix(strip);
    // With userhost-in-names an entry is "nick!user@host".
    const std::size_t bang = name.find('!');
    const std::string_view nick = name.substr(0, bang);
    if (nick.empty()) continue;
    entry[std::string(nick)] = best_char ? std::string(1, best_char) : std::string();
    if (bang != std::string_view::npos && !is_own(nick)) {
      const std::size_t at = name.find('@', bang);
      if (at != std::string_view::npos && at + 1 < name.size()) hosts_[ascii_lower(nick)] = name.substr(at + 1);
    }
  }
}

void SessionLogic::on_names_end(const IrcLine& line) {
  const std::string channel(line.param(1));
  // A refreshed list may have left out nicks the old one had.
  if (names_in_progress_.erase(channel)) forget_nicks_not_in_channels();
  mark_changed(channel);
  if ((channel.starts_with('#') || channel.starts_with('&')) && push_protocol("WHO " + channel))
    who_pending_.insert(channel);
}

void SessionLogic::on_who_reply(const IrcLine& line) {
  const std::string nick(line.param(5));
  // Only members are remembered: a server that answers with strangers cannot
  // make the away set and the host map grow without bound.
  if (!in_any_channel(members_, nick)) return;
  const std::string lower = ascii_lower(nick);
  const bool away = line.params.size() > 6 && line.params[6].starts_with('G');
  bool changed = away ? away_.insert(lower).second : away_.erase(lower) > 0;
  const std::string_view host = line.param(3);
  if (!host.empty() && !is_own(nick)) {
    auto& stored = hosts_[lower];
    if (stored != host) {
      stored = host;
      changed = true;
    }
  }
  if (changed) who_changed_ = true;
}

void SessionLogic::on_who_end(const IrcLine& line) {
  who_pending_.erase(std::string(line.param(1)));
  if (!who_changed_) return;
  who_changed_ = false;
  for (const auto& [channel, nicks] : members_) mark_changed(channel);
}

void SessionLogic::mark_channels_of(std::string_view nick) {
  const std::string key(nick);
  for (const auto& [channel, nicks] : members_)
    if (nicks.count(key)) mark_changed(channel);
}

// away-notify: "AWAY :reason" when a member goes away, a bare "AWAY" when back.
void SessionLogic::on_away(const IrcLine& line) {
  const std::string nick(line.source_nick());
  if (nick.empty() || !in_any_channel(members_, nick)) return;
  const std::string lower = ascii_lower(nick);
  const bool away = !line.params.empty() && !line.last().empty();
  if (away ? away_.insert(lower).second : away_.erase(lower) > 0) mark_channels_of(nick);
}

// chghost: "CHGHOST newuser newhost".
void SessionLogic::on_chghost(const IrcLine& line) {
  const std::string nick(line.source_nick());
  const std::string_view host = line.param(1);
  if (nick.empty() || host.empty() || is_own(nick) || !in_any_channel(members_, nick)) return;
  auto& stored = hosts_[ascii_lower(nick)];
  if (stored == host) return;
  stored = host;
  mark_channels_of(nick);
}

void SessionLogic::on_member_tick() {
  std::set<std::string, std::less<>> changed;
  changed.swap(changed_channels_);
  for (const auto& channel : changed) {
    const auto it = members_.find(channel);
    if (it == members_.end()) continue;
    Json list = Json::array();
    for (const auto& [nick, prefix] : it->second) {
      const std::string lower = ascii_lower(nick);
      const auto host = hosts_.find(lower);
      Json entry = Json::object();
      entry["nick"] = nick;
      entry["prefix"] = prefix;
      entry["away"] = away_.count(lower) > 0;
      entry["host"] = host == hosts_.end() ? std::string() : host->second;
      list.push_back(std::move(entry));
    }
    events_.names(channel, std::move(list));
  }
}

void SessionLogic::on_who_tick() {
  if (!registered_) return;
  // The server keeps hosts and away marks current by itself: nothing to poll.
  if (caps_.enabled("userhost-in-names") && caps_.enabled("away-notify")) return;
  who_pending_.clear();
  for (const auto& [channel, nicks] : members_) {
    if (!push_protocol("WHO " + channel)) break;
    who_pending_.insert(channel);
  }
}

}  // namespace velmo::irc
