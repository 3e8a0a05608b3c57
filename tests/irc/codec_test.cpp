/*
 * Checks the parts between raw bytes and protocol lines, without a session around them. Incoming
 * bytes pass through a splitter, which keeps an unfinished line until the next call, and a parser
 * that takes one line apart. Outgoing text is first divided into pieces by the size the target
 * leaves, and a final step cleans each line and cuts it to the wire limit. The bucket that paces
 * sending is handed its times, so its test needs no waiting.
 */
#include "irc/line_codec.hpp"
#include "irc/outbound_text.hpp"
#include "irc/token_bucket.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::irc {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

// The splitter is passed in, not created here, because the start of a line may still be waiting in
// it from an earlier call. `ok` is false once a line is over the limit.
std::vector<std::string> split_all(LineSplitter& splitter, std::string_view bytes, bool* ok = nullptr) {
  std::vector<std::string> lines;
  const bool fits = splitter.feed(bytes, [&](std::string_view line) { lines.emplace_back(line); });
  if (ok) *ok = fits;
  return lines;
}

TEST(LineCodec, SplitterGivesTheSameLinesAtEveryChunking) {
  const std::string stream = ":a PRIVMSG #c :hällo\r\nPING x\r\n:b NOTICE me :lone\rcr and \0nul\r\n\n"s;
  LineSplitter whole;
  const auto want = split_all(whole, stream);
  // Lines keep their endings, and a bare LF counts as a line of its own: that is the fourth. The
  // lone CR in the third ends nothing.
  ASSERT_EQ(want.size(), 4u);
  EXPECT_EQ(want[2], ":b NOTICE me :lone\rcr and \0nul\r\n"s);
  // The cuts include the one inside `ä` and those between CR and LF.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    LineSplitter split;
    auto got = split_all(split, std::string_view(stream).substr(0, cut));
    for (auto& line : split_all(split, std::string_view(stream).substr(cut))) got.push_back(line);
    EXPECT_EQ(got, want) << "cut at " << cut;
  }
  LineSplitter bytewise;
  std::vector<std::string> got;
  for (char c : stream)
    for (auto& line : split_all(bytewise, std::string_view(&c, 1))) got.push_back(line);
  EXPECT_EQ(got, want);
}

TEST(LineCodec, LineLimitIs16384BytesWithLf) {
  const std::string exact(16383, 'a');
  // A line may arrive at once or pile up over many calls, and the limit must be the same: 16,383
  // bytes plus LF fit, one byte more does not.
  for (std::size_t chunk : {std::size_t{16384}, std::size_t{1000}, std::size_t{1}}) {
    SCOPED_TRACE(chunk);
    LineSplitter fits;
    const std::string line = exact + "\n";
    bool ok = true;
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size() && ok; i += chunk)
      count += split_all(fits, std::string_view(line).substr(i, chunk), &ok).size();
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, 1u);
    LineSplitter too_long;
    const std::string longer = exact + "a\n";
    ok = true;
    for (std::size_t i = 0; i < longer.size() && ok; i += chunk)
      split_all(too_long, std::string_view(longer).substr(i, chunk), &ok);
    EXPECT_FALSE(ok);
  }
}

TEST(LineCodec, WireLineCleansAndCuts) {
  EXPECT_EQ(wire_line("PRIVMSG #c :a\r\nQUIT\0x"s), "PRIVMSG #c :aQUITx\r\n");
  std::string text(509, 'a');
  text += "ä";  // bytes 509 and 510: the character straddles the limit
  text += std::string(89, 'b');
  // 510 bytes are allowed before the CRLF. The `ä` would need one more, so it is dropped whole and
  // the line comes to 511 bytes instead of ending in half a character.
  EXPECT_EQ(wire_line(text), std::string(509, 'a') + "\r\n");
  EXPECT_EQ(wire_line(std::string(600, 'x')).size(), 512u);
}

TEST(LineCodec, ParsesTagsPrefixAndParameters) {
  IrcLine line;
  // Of two `time` tags the first counts. Doubled spaces give no empty parameter, and after the
  // first ` :` everything belongs to the last one, the later ` :c` included.
  ASSERT_TRUE(parse_line("@time=1;msgid=x;time=2 :n!u@h@x PRIVMSG  #c :a b :c\r\n", line));
  EXPECT_EQ(line.tag("time"), "1");
  EXPECT_EQ(line.tag("msgid"), "x");
  bool found = true;
  line.tag("nope", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(line.source_nick(), "n");
  EXPECT_EQ(line.source_host(), "h@x");
  EXPECT_EQ(line.command, "PRIVMSG");
  EXPECT_THAT(line.params, ElementsAre("#c", "a b :c"));
  EXPECT_TRUE(line.has_trailing);
  // None of these has a command, so there is nothing to act on, even where a tag or a source could
  // be read.
  for (const char* empty : {"", "\r\n", ":", ":src", "@", "@a=b", "@a :p"})
    EXPECT_FALSE(parse_line(empty, line)) << empty;
  ASSERT_TRUE(parse_line(":!@ PRIVMSG", line));
  EXPECT_EQ(line.source_nick(), "");
  ASSERT_TRUE(parse_line("NOTICE x", line));
  // A line without a source gives `*`, which differs from the empty nick of a source such as `!@`.
  EXPECT_EQ(line.source_nick(), "*");
  EXPECT_EQ(line.param(5), "");
}

TEST(Outbound, PiecesFollowSpacesAndCharacters) {
  // The values follow 400 minus the length of the target, but never less than 100: 5 characters
  // leave 395, 299 leave 101, and 350 would leave only 50.
  EXPECT_EQ(piece_size_for("#chat"), 395u);
  EXPECT_EQ(piece_size_for(std::string(350, 'x')), 100u);
  EXPECT_EQ(piece_size_for(std::string(300, 'x')), 100u);
  EXPECT_EQ(piece_size_for(std::string(299, 'x')), 101u);

  auto pieces = message_pieces(std::string(1000, 'a'), 395);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 395u);
  EXPECT_EQ(pieces[1].size(), 395u);
  EXPECT_EQ(pieces[2].size(), 210u);

  std::string early(500, 'a');
  // A space this early would make a very short piece, so the cut ignores it and falls at the full
  // 395. The one at 300 below is late enough to be used.
  early[150] = ' ';
  pieces = cut_pieces(early, 395);
  EXPECT_EQ(pieces[0].size(), 395u);
  std::string late(500, 'a');
  late[300] = ' ';
  pieces = cut_pieces(late, 395);
  EXPECT_EQ(pieces[0], std::string(300, 'a'));
  // The space at the cut is in neither piece: 300 and 199 make 499 of the 500 bytes.
  EXPECT_EQ(pieces[1], std::string(199, 'a'));

  // `ö` takes bytes 394 and 395 and would be split by a cut at 395, so it moves whole into the
  // next piece.
  std::string straddle(394, 'a');
  straddle += "ö" + std::string(10, 'b');
  pieces = cut_pieces(straddle, 395);
  EXPECT_EQ(pieces[0], std::string(394, 'a'));
  EXPECT_EQ(pieces[1], "ö" + std::string(10, 'b'));

  EXPECT_THAT(message_pieces("hallo\r\n\r\n  welt  ", 395), ElementsAre("hallo", "welt"));
  // A no-break space counts as blank here, so a message of nothing else gives no pieces at all.
  EXPECT_TRUE(message_pieces(" \n\u00a0\r\n\t", 395).empty());
}

TEST(Outbound, TargetsAndFirstWords) {
  // A space inside a target would start a new parameter on the wire. The Unicode blanks and
  // control characters are refused along with it.
  for (const char* bad : {"", "#a b", "#a\u00a0b", "#a\tb", "#a\x01", "#a\u2028", "#a\u3000"})
    EXPECT_FALSE(is_valid_target(bad)) << bad;
  for (const char* good : {"#garten", "bob", "#ä|x"}) EXPECT_TRUE(is_valid_target(good)) << good;
  EXPECT_EQ(first_word("  quit :bye"), "quit");
  EXPECT_EQ(first_word("   "), "");
}

TEST(TokenBucketTest, BurstThenOnePerPeriod) {
  using namespace std::chrono;
  const auto t0 = steady_clock::time_point{} + hours(1);
  TokenBucket bucket(4, seconds(1), t0);
  std::vector<int> sent_at;
  // Eleven lines, a send tick every 100 ms: four at once, then one per second.
  int left = 11;
  for (int ms = 0; ms <= 8000 && left > 0; ms += 100)
    if (bucket.try_take(t0 + milliseconds(ms))) {
      sent_at.push_back(ms);
      --left;
    }
  // The refill runs from the first take, not from the moment the bucket is empty, so the fifth
  // line goes at 1000 ms and not at 1300.
  EXPECT_THAT(sent_at, ElementsAre(0, 100, 200, 300, 1000, 2000, 3000, 4000, 5000, 6000, 7000));
}

}  // namespace
}  // namespace velmo::irc
