#include "irc/irc_config.hpp"

#include <gtest/gtest.h>

namespace velmo::irc {
namespace {

Json base() { return Json{{"host", "h"}, {"port", 6667}, {"nick", "n"}, {"channel", "#c"}, {"use_ssl", false}}; }

TEST(IrcConfig, DecodesEveryKeyAndIgnoresUnknownOnes) {
  Json in = base();
  in["password"] = "pw";
  in["nickserv_passwords"] = {{"Bob", "x"}};
  in["channel_keys"] = {{"#C", "k"}};
  in["extra"] = 1;
  const auto out = std::get<IrcConfig>(decode_irc_config(in));
  EXPECT_EQ(out.port, 6667);
  EXPECT_EQ(out.password, "pw");
  EXPECT_EQ(out.nickserv_passwords.at("Bob"), "x");
  EXPECT_EQ(out.channel_keys.at("#C"), "k");
}

TEST(IrcConfig, NullPasswordIsAbsent) {
  Json in = base();
  in["password"] = nullptr;
  EXPECT_FALSE(std::get<IrcConfig>(decode_irc_config(in)).password);
  EXPECT_FALSE(std::get<IrcConfig>(decode_irc_config(base())).password);
}

TEST(IrcConfig, RejectsMissingAndIllTypedKeys) {
  struct Case {
    const char* name;
    const char* key;
    Json value;  // null: remove the key
  };
  const Case cases[] = {
      {"missing host", "host", nullptr},
      {"port as text", "port", "6667"},
      {"port negative", "port", -1},
      {"port too big", "port", 65536},
      {"port fraction", "port", 6667.5},
      {"nick number", "nick", 5},
      {"use_ssl text", "use_ssl", "true"},
      {"missing channel", "channel", nullptr},
      {"password number", "password", 1},
      {"nickserv not strings", "nickserv_passwords", Json{{"a", 1}}},
      {"channel keys array", "channel_keys", Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json in = base();
    if (c.value.is_null())
      in.erase(c.key);
    else
      in[c.key] = c.value;
    EXPECT_TRUE(std::holds_alternative<std::string>(decode_irc_config(in)));
  }
  Json edge = base();
  edge["port"] = 65535;
  EXPECT_TRUE(std::holds_alternative<IrcConfig>(decode_irc_config(edge)));
  edge["port"] = 0;  // decodes; connect_irc itself refuses it
  EXPECT_TRUE(std::holds_alternative<IrcConfig>(decode_irc_config(edge)));
}

TEST(IrcConfig, SanitisesNicks) {
  const std::pair<const char*, const char*> cases[] = {
      {"Jürgen Groß", "JuergenGross"},
      {"42er", "_42er"},
      {"äöü", "aeoeue"},
      {"-x", "_-x"},
      {"  Ärger  ", "Aerger"},
      {"a[b]c\\d^e{f}g|h", "a[b]c\\d^e{f}g|h"},
      {"abcdefghijabcdefghijabcdefghijabcdefghij", "abcdefghijabcdefghijabcdefghij"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_nick(in, 0), want) << in;
  EXPECT_EQ(sanitize_nick("!!!", 1234), "Gast_334");
  EXPECT_EQ(sanitize_nick("", 999), "Gast_199");
  for (std::uint64_t ms = 0; ms < 2000; ms += 7) {
    const std::string guest = sanitize_nick("!!!", ms);
    const int n = std::stoi(guest.substr(5));
    EXPECT_TRUE(n >= 100 && n <= 999) << guest;
  }
}

TEST(IrcConfig, UserNameFromNick) {
  EXPECT_EQ(user_name_for("Aerger"), "Aerger");
  EXPECT_EQ(user_name_for("[]"), "velmouser");
  EXPECT_EQ(user_name_for("a_b-c1234567890"), "abc12345");
}

}  // namespace
}  // namespace velmo::irc
