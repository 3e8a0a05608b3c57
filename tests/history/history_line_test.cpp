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

TEST(HistoryLine, ABatchGivesBackEveryFieldAsItWasAddedAcrossHandOvers) {
  const Line lines[] = {
      {"#garten", "Jörg", "Grüße aus dem Garten", "normal", 1000, "m1", true},
      {"#garten", std::nullopt, "→ anna hat #garten betreten.", "system", 2000, std::nullopt, false},
      {"anna", "", "", "action", 3000, "", false},  // empty is not absent
  };
  LineBatch first, second, target;
  first.add(lines[0]);
  second.add(lines[1]);
  second.add(lines[2]);
  target.take(first);   // into an empty batch
  target.take(second);  // behind the lines already there
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
  ASSERT_EQ(target.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const LineView got = target[i];
    const Line& want = lines[i];
    EXPECT_EQ(got.conversation, want.conversation);
    EXPECT_EQ(got.nick.has_value(), want.nick.has_value());
    if (got.nick && want.nick) EXPECT_EQ(*got.nick, *want.nick);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.ts, want.ts);
    EXPECT_EQ(got.msgid.has_value(), want.msgid.has_value());
    if (got.msgid && want.msgid) EXPECT_EQ(*got.msgid, *want.msgid);
    EXPECT_EQ(got.server_time, want.server_time);
  }
}

}  // namespace
}  // namespace velmo::history
