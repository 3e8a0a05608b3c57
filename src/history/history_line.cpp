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

void LineBatch::add(const LineView& line) {
  Entry entry;
  entry.at = bytes_.size();
  const auto put = [this](std::string_view text) {
    bytes_.append(text);
    return static_cast<std::uint32_t>(text.size());
  };
  entry.conversation = put(line.conversation);
  entry.nick = line.nick ? put(*line.nick) : kAbsent;
  entry.text = put(line.text);
  entry.type = put(line.type);
  entry.msgid = line.msgid ? put(*line.msgid) : kAbsent;
  entry.ts = line.ts;
  entry.server_time = line.server_time;
  entries_.push_back(entry);
}

void LineBatch::add(const Line& line) {
  add(LineView{line.conversation, line.nick ? std::optional<std::string_view>(*line.nick) : std::nullopt, line.text,
               line.type, line.ts, line.msgid ? std::optional<std::string_view>(*line.msgid) : std::nullopt,
               line.server_time});
}

void LineBatch::take(LineBatch& other) {
  if (entries_.empty()) {
    bytes_.swap(other.bytes_);
    entries_.swap(other.entries_);
  } else {
    const std::size_t shift = bytes_.size();
    bytes_.append(other.bytes_);
    for (Entry entry : other.entries_) {
      entry.at += shift;
      entries_.push_back(entry);
    }
  }
  other.clear();
}

void LineBatch::clear() {
  bytes_.clear();
  entries_.clear();
}

LineView LineBatch::operator[](std::size_t index) const {
  const Entry& entry = entries_[index];
  std::string_view rest(bytes_);
  rest.remove_prefix(entry.at);
  const auto next = [&rest](std::uint32_t length) -> std::optional<std::string_view> {
    if (length == kAbsent) return std::nullopt;
    const std::string_view part = rest.substr(0, length);
    rest.remove_prefix(length);
    return part;
  };
  LineView line;
  line.conversation = *next(entry.conversation);
  line.nick = next(entry.nick);
  line.text = *next(entry.text);
  line.type = *next(entry.type);
  line.msgid = next(entry.msgid);
  line.ts = entry.ts;
  line.server_time = entry.server_time;
  return line;
}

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
