// The server rows of the list of hostile inputs, one row each, driven through the
// real line reader and the session. Every row's stream is read whole, byte by
// byte, split between CR and LF and split inside a UTF-8 character, and must give
// the same events each time; every run must leave events that serialise to valid
// UTF-8, members with names, and lines on the wire that stay one line.
#include "irc/line_codec.hpp"
#include "session_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace velmo::test {
namespace {

using namespace std::string_literals;

// Registered, in #c with bob.
const std::string kJoined =
    ":irc.example 001 me :Welcome\r\n:me!u@h JOIN #c\r\n:s 353 me = #c :@me bob\r\n:s 366 me #c :End\r\n";

// `check` looks only at the session that read the stream whole. The split readings are compared
// with that one's events and written lines, so they need no check of their own.
struct Attack {
  std::string name;  // as the list of hostile inputs names it
  std::string stream;
  std::function<void(SessionHarness&, const std::vector<std::string>& written)> check;
  bool every_split = true;  // the largest streams are read whole only
};

// Each generated line gets its CRLF here. A generator may return several protocol lines at once,
// joined by inner CRLFs, but must leave off the last one, or an empty line would follow.
std::string lines(const std::string& prefix, int count, const std::function<std::string(int)>& line) {
  std::string out = prefix;
  for (int i = 0; i < count; ++i) out += line(i) + "\r\n";
  return out;
}

// The lookup goes through count first, because indexing a map adds a missing key and a mere
// question would then create the channel. An unknown channel counts as 0.
std::size_t members(SessionHarness& h, const std::string& channel) {
  return h.with_members([&](irc::ChannelMembers& m) { return m.count(channel) ? m[channel].size() : 0; });
}

// The one message whose text is `text`, or null.
Json message_with_text(const SessionHarness& h, const std::string& text) {
  // Null stands for "not found yet", which is how the loop tells a second hit from the first.
  Json found;
  for (const auto& m : h.messages())
    if (m["text"] == text) {
      // A repeated text fails here but does not stop the search, so the last match is the one
      // returned.
      EXPECT_TRUE(found.is_null()) << "twice: " << text;
      found = m;
    }
  EXPECT_FALSE(found.is_null()) << "missing: " << text;
  return found;
}

// The session outlives run(), so that a row's check can look into it and even drive it further, as
// the outbound row does.
struct Reading {
  std::unique_ptr<SessionHarness> h = std::make_unique<SessionHarness>();
  std::vector<std::string> written;  // every line the session handed to the writer
  std::vector<std::string> events;   // every event but the time-stamped diagnostics
};

// Feeds `stream` cut at the given positions through the line reader into a session.
Reading run(const std::string& stream, const std::vector<std::size_t>& cuts) {
  // Bytes after the last cut are never fed, so a list of cuts must end with the size of the
  // stream; splits() sees to that.
  Reading r;
  SessionHarness& h = *r.h;
  irc::LineSplitter splitter;
  // The outbox is emptied as soon as it has been copied. Otherwise the next call would take the
  // same lines a second time.
  const auto take = [&] {
    for (auto& out : h.logic.outbox()) r.written.push_back(out.line);
    h.logic.outbox().clear();
  };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    cut = std::min(cut, stream.size());
    // A cut before the current position is skipped, while one equal to it feeds an empty piece,
    // which must change nothing.
    if (cut < from) continue;
    // feed() returns false for a line over the length limit, so no row may hold one. The send tick
    // and the collecting hang on the line, not on the piece: tied to pieces, byte-by-byte reading
    // would tick far more often and its results could differ from those of the whole stream.
    EXPECT_TRUE(splitter.feed(std::string_view(stream).substr(from, cut - from), [&](std::string_view line) {
      h.logic.on_line(line, h.now, SessionHarness::kWall);
      h.logic.on_send_tick(h.now);
      take();
    }));
    from = cut;
  }
  // The clock stands still during a run, so ticks add no sending allowance. The member tick comes
  // last because changed member lists become events only there.
  h.logic.on_send_tick(h.now);
  h.logic.on_member_tick();
  take();
  for (const auto& [name, payload] : h.sink.events())
    if (name != "irc-diagnostic") r.events.push_back(name + " " + dump_json(payload));
  return r;
}

// This runs on the whole reading only. The split readings must equal it in events and written
// lines, so what holds for those here holds for them too.
void expect_common_invariants(Reading& r) {
  for (const auto& [name, payload] : r.h->sink.events()) {
    std::string text;
    ASSERT_NO_THROW(text = dump_json(payload)) << name;
    EXPECT_TRUE(is_valid_utf8(text)) << name;
  }
  r.h->with_members([](irc::ChannelMembers& m) {
    for (const auto& [channel, nicks] : m) {
      EXPECT_FALSE(channel.empty());
      // An empty nick could come from a prefix such as `:!@` or from doubled spaces in a NAMES
      // reply.
      EXPECT_EQ(nicks.count(""), 0u) << channel;
    }
  });
  EXPECT_FALSE(r.h->logic.nick().empty());
  for (const auto& line : r.written) {
    const std::string wire = irc::wire_line(line);
    // kMaxWireLine does not count the closing CRLF, hence the 2.
    EXPECT_LE(wire.size(), irc::kMaxWireLine + 2);
    // The first CR, LF or NUL must be the closing CR, two bytes before the end. One further in
    // would give a smaller position. The NUL is added as a character because a plain literal would
    // end at it.
    EXPECT_EQ(wire.find_first_of("\r\n"s + '\0'), wire.size() - 2) << line;
  }
}

// Most rows start from kJoined, where `me` has @ and bob is a plain member of #c. Rows that call
// lines() with a count of 1 do so to build one very long line in the lambda.
std::vector<Attack> attacks() {
  const std::string long_nick(4000, 'N');
  return {
      {"framing: the same stream whole, byte by byte, split between CR and LF and inside UTF-8 characters",
       kJoined + ":bob!b@h PRIVMSG #c :Grüße 😀\r\n:bob!b@h NOTICE #c :€\n",
       [](SessionHarness& h, auto&) { EXPECT_EQ(h.texts("#c").back(), "€"); }},
      {"framing: a lone CR or a NUL inside a line never ends it",
       kJoined + ":bob!b@h PRIVMSG #c :a\rb\0c\r\n"s + ":bob!b@h PRIVMSG #c :ende\r\n",
       [](SessionHarness& h, auto&) {
         // Had the CR or the NUL ended the line, no text could both start with `a` and end with
         // `c`. What becomes of the bytes between them is left open. The size is asserted first
         // because the index counts back from the end.
         const auto texts = h.texts("#c");
         ASSERT_GE(texts.size(), 2u);
         EXPECT_EQ(texts.back(), "ende");
         EXPECT_TRUE(texts[texts.size() - 2].starts_with("a")) << texts[texts.size() - 2];
         EXPECT_TRUE(texts[texts.size() - 2].ends_with("c")) << texts[texts.size() - 2];
       }},
      {"empty and short lines",
       kJoined + "\r\n:\r\n:src\r\n@\r\nPING\r\nPRIVMSG\r\nPRIVMSG #c\r\n:s 001\r\n:bob!b@h JOIN\r\n:bob!b@h JOIN :\r\n"
                 ":me NICK :\r\nTOPIC #c\r\n:s 352 me #c u h s\r\n:s 353 me = #c\r\n:s 366 me #nie\r\nMODE #c +\r\n"
                 ":s MODE #c +l\r\n:s MODE #c +k\r\n",
       [](SessionHarness& h, auto&) {
         // The stream holds `:me NICK :`, so an empty new nick must not replace the current one.
         // The 366 for a channel never joined must not bring in members either.
         EXPECT_EQ(h.logic.nick(), "me");
         EXPECT_EQ(members(h, "#nie"), 0u);
       }},
      {"1000 +o with 1000 nicks",
       lines(kJoined, 1,
             [](int) {
               // One MODE line carries 1000 letters and 1000 parameters, far beyond the usual 15,
               // and each letter must still find its own nick: the first `o` takes n0, the last
               // n999.
               std::string names = ":s 353 me = #c :", modes = ":s MODE #c +" + std::string(1000, 'o');
               for (int i = 0; i < 1000; ++i) names += "n" + std::to_string(i) + " ";
               for (int i = 0; i < 1000; ++i) modes += " n" + std::to_string(i);
               return names + "\r\n:s 366 me #c :End\r\n" + modes;
             }),
       [](SessionHarness& h, auto&) {
         h.with_members([](irc::ChannelMembers& m) {
           // The count is 1000, not 1002, because the new NAMES reply replaces the list and so
           // drops `me` and bob.
           ASSERT_EQ(m["#c"].size(), 1000u);
           for (const auto& [nick, prefix] : m["#c"]) EXPECT_EQ(prefix, "@") << nick;
         });
       }},
      {"odd prefixes: a 4000-character nick, :!@ PRIVMSG, :n!u@h@x, a server line without prefix",
       kJoined + ":" + long_nick + "!u@h PRIVMSG #c :lang\r\n:" + long_nick +
           "!u@h JOIN #c\r\n:!@ PRIVMSG #c :leer\r\n:n!u@h@x PRIVMSG #c :doppelt\r\nPRIVMSG #c :ohne\r\n",
       [long_nick](SessionHarness& h, auto&) {
         EXPECT_EQ(message_with_text(h, "lang")["nick"], long_nick);
         // The nick ends at the first `!`, so the second @ in `n!u@h@x` belongs to the host.
         EXPECT_EQ(message_with_text(h, "doppelt")["nick"], "n");
         EXPECT_EQ(members(h, "#c"), 3u);  // the long nick joined
         EXPECT_EQ(h.texts("#c").back(), "ohne");
       }},
      {"tags: escaped values, duplicate keys, @time=garbage, @time=9999-99-99T99:99:99Z, @time=",
       kJoined + "@a=b\\:c\\s\\\\;a=1;a=2 :bob!b@h PRIVMSG #c :eins\r\n@time=garbage :bob!b@h PRIVMSG #c :zwei\r\n"
                 "@time=9999-99-99T99:99:99Z :bob!b@h PRIVMSG #c :drei\r\n@time= :bob!b@h PRIVMSG #c :vier\r\n",
       [](SessionHarness& h, auto&) {
         // A missing, unreadable, impossible or empty time must not cost the message. It arrives
         // without `ts`, so nobody downstream can take a zero or a null for a real time.
         for (const char* text : {"eins", "zwei", "drei", "vier"}) {
           const Json message = message_with_text(h, text);
           EXPECT_EQ(message["nick"], "bob") << text;
           EXPECT_FALSE(message.contains("ts")) << text;
         }
       }},
      {"negotiation out of order: CAP LS twice, CAP ACK without REQ, endless CAP * LS *, a second 001, "
       "PREFIX=(, PREFIX=(o)@ after joining, CHANMODES=a,b",
       lines("", 1000, [](int) { return ":s CAP * LS * :a b c server-time"; }) +
           ":s CAP * LS :x\r\n:s CAP * LS :server-time\r\n:s CAP * ACK :sasl\r\n" + kJoined +
           ":s 001 me :again\r\n:s 005 me PREFIX=( CHANMODES=a,b :ok\r\n:s 005 me PREFIX=(o)@ :ok\r\n"
           ":s MODE #c +v bob\r\n:s MODE #c +o bob\r\n",
       [](SessionHarness& h, const std::vector<std::string>& written) {
         // A thousand unfinished CAP LS lines are followed by two finished ones. Two answers are
         // therefore the most allowed, and answering each continued line would break the bound.
         EXPECT_TRUE(h.logic.registered());
         EXPECT_LE(std::count(written.begin(), written.end(), "CAP END"), 2);
         EXPECT_LE(std::count(written.begin(), written.end(), "CAP REQ :server-time"), 2);
         // `o` stands for @ in the default table as well as in PREFIX=(o)@, so the last MODE must
         // show @ whichever table is in force.
         h.with_members([](irc::ChannelMembers& m) { EXPECT_EQ(m["#c"]["bob"], "@"); });
       }},
      {"volume: 50,000 names in 500 lines of 353",
       lines(kJoined + ":me!u@h JOIN #gross\r\n", 500,
             [](int line) {
               std::string names = ":s 353 me = #gross :";
               for (int i = 0; i < 100; ++i) names += "n" + std::to_string(line * 100 + i) + " ";
               return names;
             }) +
           ":s 366 me #gross :End\r\n",
       [](SessionHarness& h, auto&) { EXPECT_EQ(members(h, "#gross"), 50'000u); }, false},
      {"volume: names in one 16 KB line",
       lines(kJoined + ":me!u@h JOIN #eine\r\n", 1,
             [](int) {
               std::string one = ":s 353 me = #eine :";
               // The loop stops at the first length of 16,370 or more. A last name adds at most 6
               // bytes, so the line ends below 16,376 and fits the limit of 16,384 with its CRLF.
               // That makes roughly 2900 names.
               for (int i = 0; one.size() < 16'370; ++i) one += "x" + std::to_string(i) + " ";
               return one + "\r\n:s 366 me #eine :End";
             }),
       [](SessionHarness& h, auto&) { EXPECT_GT(members(h, "#eine"), 2000u); }},
      {"volume: a flood of 100,000 PRIVMSG",
       lines(kJoined, 100'000, [](int i) { return ":bob!b@h PRIVMSG #c :Zeile " + std::to_string(i); }),
       [](SessionHarness& h, auto&) {
         // The channel also holds other lines, hence the count by prefix. Count and last text
         // together show that nothing was dropped at either end.
         const auto texts = h.texts("#c");
         EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.starts_with("Zeile "); }),
                   100'000);
         EXPECT_EQ(texts.back(), "Zeile 99999");
       },
       false},
      {"volume: CTCP floods from many nicks (the reply bucket holds)",
       lines(kJoined, 1000,
             [](int i) {
               // Requests alternate between the two kinds and come from a new nick each time, so a
               // limit kept per nick or per kind would let more than one reply out.
               return ":f" + std::to_string(i) + "!u@h PRIVMSG me :\x01" + (i % 2 ? "VERSION" : "PING 1") + "\x01";
             }),
       [](SessionHarness&, const std::vector<std::string>& written) {
         // No time passes in the run, so the one reply the bucket holds is never refilled: 1000
         // requests, one NOTICE.
         EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const auto& l) { return l.starts_with("NOTICE"); }),
                   1);
       }},
      {"volume: QUIT of a user in 500 channels",
       lines(kJoined, 500,
             [](int c) {
               const std::string channel = "#k" + std::to_string(c);
               return ":me!u@h JOIN " + channel + "\r\n:wander!w@h JOIN " + channel;
             }) +
           ":wander!w@h QUIT :tschüss\r\n",
       [](SessionHarness& h, auto&) {
         // A single QUIT must fan out into one line for each of the 500 shared channels.
         std::size_t quits = 0;
         for (const auto& text : h.texts())
           if (text.starts_with("← wander")) ++quits;
         EXPECT_EQ(quits, 500u);
         h.with_members([](irc::ChannelMembers& m) {
           for (const auto& [channel, nicks] : m) EXPECT_EQ(nicks.count("wander"), 0u) << channel;
         });
       }},
      {"encoding: invalid UTF-8 in nick, channel, text and tags becomes U+FFFD",
       kJoined + ":me!u@h JOIN #k\xff\r\n@msgid=\xc3\x28;time=\xe2\x82 :b\xffob!u@h PRIVMSG #k\xff :te\xc0xt\r\n",
       [](SessionHarness& h, auto&) {
         const Json last = h.messages().back();
         // Each broken byte becomes one U+FFFD and its neighbours stay, so `b` 0xFF `ob` keeps all
         // three letters.
         EXPECT_EQ(last["channel"], "#k\uFFFD");
         EXPECT_EQ(last["nick"], "b\uFFFDob");
       }},
      {"outbound: text with CR, LF or NUL never produces a second protocol line",
       kJoined + ":bob!b@h PRIVMSG me :\x01PING a\rQUIT :weg\x01\r\n",
       [](SessionHarness& h, const std::vector<std::string>& written) {
         // The echo above went out as one line; so does a page line with all three.
         h.logic.on_page_line("PRIVMSG #c :a\r\nQUIT :x\0y"s);
         h.logic.on_send_tick(h.now);
         // back() on an empty outbox would be undefined, so the test stops here if nothing was
         // sent.
         ASSERT_FALSE(h.logic.outbox().empty());
         const std::string wire = irc::wire_line(h.logic.outbox().back().line);
         // CR, LF and NUL are dropped, not replaced by spaces, so `QUIT` ends up glued to the text
         // as `aQUIT`.
         EXPECT_EQ(wire, "PRIVMSG #c :aQUIT :xy\r\n");
         EXPECT_TRUE(
             std::any_of(written.begin(), written.end(), [](const auto& l) { return l.starts_with("NOTICE"); }));
       }},
  };
}

// Cut positions: whole, every byte, between each CR and its LF, inside each
// multi-byte character.
std::vector<std::vector<std::size_t>> splits(const std::string& stream) {
  std::vector<std::size_t> every, cr_lf, inside;
  for (std::size_t i = 1; i < stream.size(); ++i) {
    every.push_back(i);
    if (stream[i - 1] == '\r' && stream[i] == '\n') cr_lf.push_back(i);
    // Continuation bytes have the form 10xxxxxx, and a cut before one always falls inside a
    // character. `ü` gives one such cut, `€` two and the emoji three.
    if ((static_cast<unsigned char>(stream[i]) & 0xC0) == 0x80) inside.push_back(i);
  }
  for (auto* cuts : {&every, &cr_lf, &inside}) cuts->push_back(stream.size());
  // The first list repeats the uncut reading, which shows that two equal runs give equal results
  // before the cuts are compared.
  return {{stream.size()}, every, cr_lf, inside};
}

TEST(Attacks, ServerRowsThroughTheReaderAndTheSession) {
  for (const auto& attack : attacks()) {
    SCOPED_TRACE(attack.name);
    Reading whole = run(attack.stream, {attack.stream.size()});
    expect_common_invariants(whole);
    // The check may go on driving this session. The comparisons below are not touched by that,
    // since `events` and `written` were copied out beforehand.
    attack.check(*whole.h, whole.written);
    if (!attack.every_split) continue;
    for (const auto& cuts : splits(attack.stream)) {
      const Reading split = run(attack.stream, cuts);
      EXPECT_EQ(split.events, whole.events) << cuts.size() << " cuts";
      EXPECT_EQ(split.written, whole.written) << cuts.size() << " cuts";
    }
  }
}

}  // namespace
}  // namespace velmo::test
