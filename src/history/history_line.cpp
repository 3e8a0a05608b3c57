#include "history/history_line.hpp"

#include "core/text.hpp"

namespace velmo::history {
namespace {

// Network services that take logins; a conversation with them holds passwords.
constexpr std::string_view kServices[] = {"nickserv", "chanserv", "memoserv", "operserv",
                                          "hostserv", "botserv",  "saslserv"};

}  // namespace

ConversationKind conversation_kind(std::string_view conversation) {
  if (conversation.empty() || conversation.starts_with('*')) return ConversationKind::none;
  if (conversation.starts_with('#') || conversation.starts_with('&')) return ConversationKind::channel;
  // "/msg NickServ@services.example" reaches the same service.
  const std::string key = ascii_lower(conversation.substr(0, conversation.find('@')));
  for (const std::string_view service : kServices)
    if (key == service) return ConversationKind::none;
  return ConversationKind::private_chat;
}

std::string conversation_key(std::string_view conversation) { return ascii_lower(conversation); }

std::optional<OwnLine> own_line_of(std::string_view wire_line) {
  while (wire_line.ends_with('\n') || wire_line.ends_with('\r')) wire_line.remove_suffix(1);
  if (!starts_with_ascii_nocase(wire_line, "PRIVMSG ")) return std::nullopt;
  std::string_view rest = wire_line.substr(8);
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  OwnLine own{std::string(rest.substr(0, space)), {}, "normal"};
  rest.remove_prefix(space + 1);
  if (rest.starts_with(':')) rest.remove_prefix(1);
  if (rest.starts_with('\x01')) {
    rest.remove_prefix(1);
    if (rest.ends_with('\x01')) rest.remove_suffix(1);
    if (!starts_with_ascii_nocase(rest, "ACTION ")) return std::nullopt;
    rest.remove_prefix(7);
    own.type = "action";
  }
  if (rest.empty()) return std::nullopt;
  own.text = std::string(rest);
  return own;
}

}  // namespace velmo::history
