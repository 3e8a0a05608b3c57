#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::history {

// One chat line as the listener saw it, in the conversation (tab) it was shown in.
struct Line {
  std::string conversation;  // as shown: "#garten", "Jörg"
  std::optional<std::string> nick;
  std::string text;
  std::string type;     // "normal", "action", "notice", "system", ...
  std::int64_t ts = 0;  // milliseconds since 1970
  std::optional<std::string> msgid;
  // The time is the server's own (server-time): the same line played back later
  // carries the same time, so time, sender and text identify it.
  bool server_time = false;
};

// One line's fields as views, valid while the batch that holds them is unchanged.
struct LineView {
  std::string_view conversation;
  std::optional<std::string_view> nick;
  std::string_view text;
  std::string_view type;
  std::int64_t ts = 0;
  std::optional<std::string_view> msgid;
  bool server_time = false;
};

// Lines on their way to the store, packed: their texts one after the other in
// one buffer, so that taking a line under a flood costs no allocation of its own.
class LineBatch {
 public:
  void add(const LineView& line);
  void add(const Line& line);
  // Moves `other`'s lines behind these; `other` is left empty.
  void take(LineBatch& other);
  void clear();
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  LineView operator[](std::size_t index) const;

 private:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  struct Entry {
    std::size_t at = 0;  // where the line's texts begin in the buffer
    std::uint32_t conversation = 0, nick = 0, text = 0, type = 0, msgid = 0;  // lengths; kAbsent for none
    std::int64_t ts = 0;
    bool server_time = false;
  };
  std::string bytes_;
  std::vector<Entry> entries_;
};

// A line read back from the store.
struct StoredLine {
  std::int64_t id = 0;
  std::string conversation;
  std::optional<std::string> nick;
  std::string text;
  std::string type;
  std::int64_t ts = 0;
  std::optional<std::string> msgid;
  bool server_time = false;
};

// Where a line stands in its conversation: lines are ordered by time, and lines
// of the same millisecond by the order they were kept in. A line the store has
// not handed out yet (id 0) stands before every kept line of its millisecond.
struct LinePlace {
  std::int64_t ts = 0;
  std::int64_t id = 0;
};
inline LinePlace place_of(const StoredLine& line) { return {line.ts, line.id}; }

enum class ConversationKind { none, channel, private_chat };

// Channels by their prefix; the server tab, services and bouncer modules
// ("*status") are never kept: their lines are where logins and their answers go.
ConversationKind conversation_kind(std::string_view conversation);

// The key a conversation is kept under: its name in lower case, so "#Garten" and
// "#garten" are one conversation as they are one channel.
std::string conversation_key(std::string_view conversation);

// Where the listener sends one of their own lines, and what it says: PRIVMSG
// text and CTCP ACTION; nothing for other commands and other CTCP requests.
struct OwnLine {
  std::string target;
  std::string text;
  std::string type;
};
std::optional<OwnLine> own_line_of(std::string_view wire_line);

}  // namespace velmo::history
