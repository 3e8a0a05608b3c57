// The IRC line reader, the line parser, the line writer and the outbound
// splitting: received bytes framed the same way however they arrive, parsed
// parts that stay inside their line, and wire lines that never carry CR, LF or
// NUL, never pass 510 bytes and never cut a message the user sent.
#include "fuzz_check.hpp"
#include "irc/line_codec.hpp"
#include "irc/outbound_text.hpp"

#include <string>
#include <vector>

namespace {

using namespace velmo;
using velmo::fuzz::require;

std::vector<std::string> frame(std::string_view bytes, std::size_t split, bool& ok) {
  irc::LineSplitter splitter;
  std::vector<std::string> lines;
  const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  ok = splitter.feed(bytes.substr(0, split), keep) && splitter.feed(bytes.substr(split), keep);
  return lines;
}

void check_wire(std::string_view line) {
  const std::string wire = irc::wire_line(line);
  require(wire.size() >= 2 && wire.ends_with("\r\n"), "a wire line ends in CR LF");
  const std::string_view body = std::string_view(wire).substr(0, wire.size() - 2);
  require(body.size() <= irc::kMaxWireLine, "a wire line holds at most 510 bytes");
  require(body.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
          "a wire line holds no CR, LF or NUL");
  if (is_valid_utf8(line)) require(is_valid_utf8(body), "cutting keeps characters whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = velmo::fuzz::as_text(data, size);
  const unsigned char knob = velmo::fuzz::take_byte(input);

  // Framing does not depend on where the stream was split.
  bool whole_ok = false, split_ok = false;
  const auto whole = frame(input, input.size(), whole_ok);
  const auto split = frame(input, input.empty() ? 0 : knob % (input.size() + 1), split_ok);
  require(whole_ok == split_ok, "a split stream reads like the whole one");
  if (whole_ok) require(whole == split, "a split stream reads like the whole one");

  for (const auto& line : whole) {
    require(line.ends_with('\n'), "a framed line ends in LF");
    irc::IrcLine parsed;
    if (irc::parse_line(line, parsed)) {
      const auto inside = [&](std::string_view part) {
        return part.empty() || (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
      };
      require(!parsed.command.empty(), "a parsed line has a command");
      require(inside(parsed.command) && inside(parsed.prefix) && inside(parsed.tags), "parts lie in their line");
      for (const auto& param : parsed.params) require(inside(param), "parameters lie in their line");
      require(inside(parsed.source_nick()) || parsed.source_nick() == "*", "the source lies in its line");
      (void)parsed.tag("time");
    }
    check_wire(line);
  }

  // A message to any accepted target goes out whole, in lines of at most 510 bytes.
  const std::size_t space = input.find(' ');
  const std::string_view target = input.substr(0, space);
  const std::string_view text = space == std::string_view::npos ? std::string_view() : input.substr(space + 1);
  if (irc::is_valid_target(target)) {
    const std::size_t piece_size = irc::piece_size_for(target);
    for (const auto& piece : irc::message_pieces(text, piece_size)) {
      require(!piece.empty() && piece.size() <= piece_size, "pieces are within their size");
      const std::string line = "PRIVMSG " + std::string(target) + " :" + piece;
      require(line.size() <= irc::kMaxWireLine, "a message line is never cut by the writer");
      check_wire(line);
    }
  }
  return 0;
}
