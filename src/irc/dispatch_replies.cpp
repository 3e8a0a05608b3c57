// Standard replies (FAIL, WARN, NOTE) and invitations, in German frames.
#include "irc/session_logic.hpp"

namespace velmo::irc {

void SessionLogic::on_standard_reply(const IrcLine& line, std::int64_t wall) {
  // FAIL <command> <code> [<context>...] :<description>
  if (line.params.size() < 3) return;
  const std::string_view kind = line.command;
  const std::string_view command = line.param(0);
  const std::string_view description = line.last();
  std::string text = kind == "FAIL"   ? "⚠️ Der Server meldet einen Fehler"
                     : kind == "WARN" ? "⚠️ Der Server warnt"
                                      : "ℹ️ Hinweis des Servers";
  if (command != "*") text += " (" + std::string(command) + ")";
  text += ": " + std::string(description);
  // A reply about a channel the listener is in is shown there.
  std::string_view tab = kServerTab;
  for (std::size_t i = 2; i + 1 < line.params.size(); ++i)
    if (members_.count(std::string(line.param(i)))) tab = line.param(i);
  events_.system(tab, text, wall, kind == "NOTE" ? "system" : "notice");
}

void SessionLogic::on_invite(const IrcLine& line, std::int64_t wall) {
  const std::string_view invited = line.param(0);
  const std::string_view channel = line.param(1);
  const std::string_view by = line.source_nick();
  if (invited.empty() || channel.empty() || by.empty()) return;
  if (is_own(invited)) {
    events_.system(kServerTab, "✉️ " + std::string(by) + " lädt dich nach " + std::string(channel) + " ein.", wall,
                   "notice");
    return;
  }
  // invite-notify: another member was invited into a channel the listener is in.
  if (members_.count(std::string(channel)))
    events_.system(channel, "✉️ " + std::string(by) + " hat " + std::string(invited) + " eingeladen.", wall);
}

}  // namespace velmo::irc
