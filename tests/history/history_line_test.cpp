#include "history/history_line.hpp"

#include <gtest/gtest.h>

namespace velmo::history {
namespace {

TEST(HistoryLine, WhichConversationsAreKept) {
  struct Case {
    const char* name;
    ConversationKind want;
  };
  const Case cases[] = {
      {"#garten", ConversationKind::channel},   {"&lokal", ConversationKind::channel},
      {"Jörg", ConversationKind::private_chat}, {"nickservfan", ConversationKind::private_chat},
      {"*server*", ConversationKind::none},     {"*status", ConversationKind::none},
      {"NickServ", ConversationKind::none},     {"nickserv@services.example", ConversationKind::none},
      {"ChanServ", ConversationKind::none},     {"", ConversationKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(conversation_kind(c.name), c.want);
  }
}

TEST(HistoryLine, OwnLinesAreReadFromWhatWentOut) {
  struct Case {
    const char* wire;
    std::optional<OwnLine> want;
  };
  const Case cases[] = {
      {"PRIVMSG #garten :Hallo zusammen\r\n", OwnLine{"#garten", "Hallo zusammen", "normal"}},
      {"privmsg Jörg :na?", OwnLine{"Jörg", "na?", "normal"}},
      {"PRIVMSG #garten :\x01"
       "ACTION winkt\x01",
       OwnLine{"#garten", "winkt", "action"}},
      {"PRIVMSG #garten :\x01VERSION\x01", std::nullopt},
      {"PRIVMSG #garten :", std::nullopt},
      {"PRIVMSG #garten", std::nullopt},
      {"NOTICE #garten :hi", std::nullopt},
      {"PASS geheim", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    const auto got = own_line_of(c.wire);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->target, c.want->target);
    EXPECT_EQ(got->text, c.want->text);
    EXPECT_EQ(got->type, c.want->type);
  }
}

}  // namespace
}  // namespace velmo::history
