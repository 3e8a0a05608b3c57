/*
 * Feeds literal documents to two pure text functions and compares what comes back.
 * scan_emote_table must turn loosely written, script-like text into a table of codes and picture
 * files or fail with one exact message, and emoji_location must turn an optional setting into a
 * base URL. Most inputs sit in tables that a loop walks under SCOPED_TRACE, so a failure names its
 * row. Separate tests cover the size limit and malformed bytes.
 */
#include "emotes/catalogue_scanner.hpp"

#include <gtest/gtest.h>

namespace velmo::emotes {
namespace {

struct ScanCase {
  const char* name;
  std::string document;
  // Stays empty in rows that expect an error and is not compared there, because the loop picks its
  // branch by error alone.
  EmoteTable want;
  std::string error;  // empty when a table is expected
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CatalogueScanner, Table) {
  // The rows separate two kinds of bad entry. Wrong quoting or a missing colon ends the scan with
  // a message, while a well-formed pair with an unsuitable code or file is skipped, and the scan
  // fails only if no pair is left. A code of 33 letters is dropped and one of 32 is kept. Entities
  // are decoded once: "&amp;lt;" becomes "&lt;" and must not go on to become "<".
  const std::vector<ScanCase> cases = {
      // Half a megabyte where every occurrence of the key leads into the same
      // comment or space: each character must be skipped once, not once per key.
      {"every key runs into one unterminated comment", repeated("emojis/*", 65'536), {}, "Abschnitt emojis fehlt"},
      {"every key runs into one unterminated line comment", repeated("emojis//", 65'536), {}, "Abschnitt emojis fehlt"},
      {"every key runs through one comment and one run of space",
       repeated("emojis/*", 65'536) + "*/" + std::string(65'536, ' ') + "emojis: {':)': 'a.png'}",
       {{":)", "a.png"}}},
      {"bare key, single quotes, trailing comma",
       "var config = {emojis: {':-)': 'smile.png', \":-D\": \"grin.gif\",}}",
       {{":-)", "smile.png"}, {":-D", "grin.gif"}}},
      {"comments everywhere, several commas",
       "/* the table */ {\"emojis\" // the table\n : /* here */ { ,, ':)' /* c */ : // x\n 'a.png' ,,, }}",
       {{":)", "a.png"}}},
      {"the first standalone occurrence with a colon wins",
       "{\"note\": \"emojis\", \"myemojis\": {\"x\": \"no.png\"}, 'emojis' : {'y': 'yes.png'}}",
       {{"y", "yes.png"}}},
      {"entities decoded in order, one pass each",
       "emojis: {'&lt;3': 'heart.png', '&amp;lt;': 'lt.png', '&quot;x&#39;': 'q.png', '&gt;:(': 'angry.png'}",
       {{"<3", "heart.png"}, {"&lt;", "lt.png"}, {"\"x'", "q.png"}, {">:(", "angry.png"}}},
      {"escapes",
       R"(emojis: {':\'(': 'cry.png', '\\o/': 'yay.png', "a\"b": 'q.png'})",
       {{":'(", "cry.png"}, {"\\o/", "yay.png"}, {"a\"b", "q.png"}}},
      {"a repeated code replaces the file", "emojis: {':)': 'a.png', ':)': 'b.webp'}", {{":)", "b.webp"}}},
      {"broken entries skipped",
       "emojis: {'a': '../x.png', 'b': 'x.svg', 'c': '.hidden.png', 'd': 'a b.png', 'e': 'sub/x.png',"
       " 'f': 'x.png.exe', 'a b': 'ok.png', '\u00a0x': 'ok.png', 'g': 'ok.PNG', '" +
           std::string(33, 'z') + "': 'ok.png', '" + std::string(32, 'y') +
           "': 'long.gif', 'h': 'abc', '\u00fc\u00fc': 'u.png'}",
       {{"g", "ok.PNG"}, {std::string(32, 'y'), "long.gif"}, {"\u00fc\u00fc", "u.png"}}},
      {"every entry skipped", "emojis: {'a': '../x.png', 'b b': 'ok.png'}", {}, "Keine Emoticons gefunden"},
      {"empty table", "emojis: {}", {}, "Keine Emoticons gefunden"},
      {"no emojis key", "{\"emoji\": {}}", {}, "Abschnitt emojis fehlt"},
      {"key without colon", "{\"emojis\" {}}", {}, "Abschnitt emojis fehlt"},
      {"not an object", "emojis: [':)']", {}, "Abschnitt emojis ist kein Objekt"},
      {"unterminated", "emojis: {':)': 'a.png', ", {}, "Abschnitt emojis nicht abgeschlossen"},
      {"unquoted code", "emojis: {smile: 'a.png'}", {}, "Ungültiger Emoticon-Code"},
      {"line feed in a code", "emojis: {':\n)': 'a.png'}", {}, "Ungültiger Emoticon-Code"},
      {"missing colon", "emojis: {':)' 'a.png'}", {}, "Doppelpunkt fehlt"},
      {"unquoted file", "emojis: {':)': a.png}", {}, "Ungültiger Dateiname"},
      {"file runs to the end", "emojis: {':)': 'a.png", {}, "Ungültiger Dateiname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = scan_emote_table(c.document);
    if (c.error.empty()) {
      // The message is streamed only when the assertion fails, which is when failure() has
      // something to give. An ASSERT also leaves the whole test, so the rows after it are not run.
      ASSERT_TRUE(result.ok()) << result.failure().message;
      EXPECT_EQ(result.value(), c.want);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.failure().message, c.error);
    }
  }
}

TEST(CatalogueScanner, HoldsAtMost2000Codes) {
  std::string doc = "emojis: {";
  // Writes c0 to c2000, one code more than fits. The entry past the limit must be dropped without
  // failing the scan, so c1999 is the last one in and c2000 is left out.
  for (int i = 0; i < 2001; ++i) doc += "'c" + std::to_string(i) + "': 'f" + std::to_string(i) + ".png',";
  doc += "'c0': 'changed.png'}";  // a repeat once the table is full is ignored as well
  const auto result = scan_emote_table(doc);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().size(), kMaxEmotes);
  // Still the first file: a full table ignores a repeat, whereas a table with room lets the later
  // entry replace the file.
  EXPECT_EQ(result.value().at("c0"), "f0.png");
  EXPECT_TRUE(result.value().contains("c1999"));
  EXPECT_FALSE(result.value().contains("c2000"));
}

TEST(CatalogueScanner, InvalidUtf8AndHostileInputNeverBreakIt) {
  EXPECT_FALSE(scan_emote_table("emojis: {'\xff\xfe': 'a.png'").ok());
  // There is no key to find here, only depth. A scanner that called itself for each brace would go
  // 100,000 levels deep.
  EXPECT_FALSE(scan_emote_table(std::string(100000, '{')).ok());
  EXPECT_FALSE(scan_emote_table("emojis: /* never closed").ok());
  // The text ends right after a single backslash, so the escape has no character to take and
  // reading one would run past the end.
  EXPECT_FALSE(scan_emote_table("emojis: {'\\").ok());
}

TEST(EmojiLocation, Table) {
  const std::string fallback = "https://www.velmochat.de/static/emocache/";
  // A full URL is kept only with https, no port, and a host that is the domain itself or ends in a
  // dot plus the domain; sharing the last letters is not enough. Dot segments, plain or
  // percent-encoded, and inner spaces lead to the fallback. Other paths are put on the given host
  // after their leading slashes are dropped, so "//evil.example/x" becomes a folder there, and a
  // missing final slash is added. The padded "static/emocache/" resolves to the same string as the
  // fallback.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{emojis: {}}", fallback},
      {"emojiLocation: ''", fallback},
      {"emojiLocation: '   '", fallback},
      {"emojiLocation: 42", fallback},
      {"emojiLocation: '  static/emocache/ '", fallback},
      {"emojiLocation: 'https://cdn.velmochat.de/emo'", "https://cdn.velmochat.de/emo/"},
      {"emojiLocation: \"https://velmochat.de/x/\"", "https://velmochat.de/x/"},
      {"emojiLocation: 'https://evil.example/x/'", fallback},
      {"emojiLocation: 'https://evilvelmochat.de/x/'", fallback},
      {"emojiLocation: 'https://velmochat.de.evil.example/x/'", fallback},
      {"emojiLocation: 'https://cdn.velmochat.de/../x/'", fallback},
      {"emojiLocation: 'https://cdn.velmochat.de/a b/'", fallback},
      {"emojiLocation: 'https://cdn.velmochat.de:8443/x/'", fallback},
      {"emojiLocation: 'http://cdn.velmochat.de/x/'", fallback},
      {"emojiLocation: '/media/emotes'", "https://www.velmochat.de/media/emotes/"},
      {"emojiLocation: '//evil.example/x'", "https://www.velmochat.de/evil.example/x/"},
      {"emojiLocation: 'media/../../etc'", fallback},
      {"emojiLocation: 'javascript:alert(1)'", fallback},
      {"emojiLocation: 'bilder/%2e%2e/'", fallback},
  };
  for (const auto& [doc, want] : cases) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(emoji_location(doc, "www.velmochat.de", "velmochat.de"), want);
  }
}

}  // namespace
}  // namespace velmo::emotes
