/*
 * Plays a chatty IRC user on a thread of its own for as long as the object lives. One loop does
 * all the work: it waits briefly for a line from the server, reacts to it, then checks the clock
 * for a return, a walk or the next chat line. The stop flag is the only member the loop reads; its
 * timers and the last nick seen joining are locals of run().
 */
#include "demo_chatter.hpp"

#include "support/irc_peers.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace velmo::demo {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kNick = "Gartenzwerg";
constexpr const char* kChannel = "#garten";
// How the chatter paces itself: a line every 8 to 20 s, a walk every few minutes.
constexpr auto kShortestPause = 8s;
constexpr auto kLongestPause = 20s;
constexpr auto kWalkEvery = 150s;
constexpr auto kWalkLength = 10s;

constexpr std::array kLines = {
    "Guten Morgen zusammen! ☕",
    "Der Titel gerade ist ja mal richtig gut :)",
    "Wer hört noch mit? Schreibt mal einen Gruß in die Grußbox!",
    "Bei uns regnet es schon den ganzen Tag …",
    "Hat jemand einen Musikwunsch für heute Abend?",
    "Das Video ruckelt bei euch auch nicht, oder? Bei mir läuft es super.",
    "Ich geh gleich noch in den Garten, die Tomaten gießen 🍅",
    "XD der Moderator ist heute wieder in Höchstform",
};

// The nick of a line's source (":nick!user@host ..."), or empty.
std::string source_nick(const std::string& line) {
  if (!line.starts_with(':')) return {};
  // With ":Anna!u@host JOIN" the '!' is at 5, so four characters from index 1 give "Anna".
  const auto bang = line.find('!');
  return bang == std::string::npos ? std::string() : line.substr(1, bang - 1);
}

}  // namespace

// The thread starts while members are still being initialised, so stopping_ must stay declared
// before thread_.
DemoChatter::DemoChatter(std::uint16_t irc_port) : thread_([this, irc_port] { run(irc_port); }) {}

// The flag has to be set before join(), or the loop would never end and join() would block.
DemoChatter::~DemoChatter() {
  stopping_ = true;
  thread_.join();
}

void DemoChatter::run(std::uint16_t irc_port) {
  std::optional<test::IrcUser> user;
  // An exception leaving a thread's function would terminate the whole process, so a failed start
  // is only reported and the demo goes on without this user.
  try {
    user.emplace(irc_port, kNick);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmo-demo: %s: %s\n", kNick, e.what());
    return;
  }
  user->send(std::string("JOIN ") + kChannel);
  std::mt19937 random(std::random_device{}());
  const auto pause = [&] {
    std::uniform_int_distribution<long> seconds(kShortestPause.count(), kLongestPause.count());
    return std::chrono::seconds(seconds(random));
  };
  std::size_t next_line = 0;
  std::string listener;  // the last one to join, mentioned now and then
  auto next_talk = Clock::now() + 3s;
  auto next_walk = Clock::now() + kWalkEvery;
  // The maximum means "in the channel"; any other value is the time to rejoin, and no walk or chat
  // line starts until then.
  auto back_at = Clock::time_point::max();
  const auto say = [&](const std::string& text) { user->send(std::string("PRIVMSG ") + kChannel + " :" + text); };

  while (!stopping_) {
    if (const auto line = user->socket().read_line(200ms)) {
      if (line->starts_with("PING ")) {
        user->send("PONG " + line->substr(5));
        continue;
      }
      const std::string nick = source_nick(*line);
      // The server echoes this user's own JOIN, which would otherwise make it greet itself.
      if (nick.empty() || nick == kNick) continue;
      if (line->find(" JOIN ") != std::string::npos) listener = nick;
      if (line->find(" JOIN ") != std::string::npos) say("Hallo " + nick + ", schön dass du da bist! 👋");
      if (line->find(" PRIVMSG ") != std::string::npos && line->find(kNick) != std::string::npos)
        say(nick + ": Hab dich gelesen! Alles klar bei dir?");
      if (line->find(" PRIVMSG " + std::string(kNick) + " :") != std::string::npos)
        user->send("PRIVMSG " + nick + " :Psst, das bleibt unter uns 😉");
    }
    const auto now = Clock::now();
    if (now >= back_at) {
      user->send(std::string("JOIN ") + kChannel);
      back_at = Clock::time_point::max();
      next_walk = now + kWalkEvery;
      next_talk = now + 2s;
    } else if (back_at == Clock::time_point::max() && now >= next_walk) {
      user->send(std::string("PART ") + kChannel + " :Bin kurz im Garten");
      back_at = now + kWalkLength;
    } else if (back_at == Clock::time_point::max() && now >= next_talk) {
      // The counter moves on before the test below, so the third, sixth and ninth lines address
      // the last joiner, if there is one.
      const std::string text = kLines[next_line++ % kLines.size()];
      say(!listener.empty() && next_line % 3 == 0 ? listener + ": " + text : text);
      next_talk = now + pause();
    }
  }
  user->send("QUIT :Feierabend");
}

}  // namespace velmo::demo
