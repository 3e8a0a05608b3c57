#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::irc {

// The IRCv3 capabilities the session understands, in the order it asks for
// them. Each is asked for only where the server offers it.
inline constexpr std::string_view kWantedCapabilities[] = {
    "server-time",        // the line's own time
    "multi-prefix",       // every prefix of a member in NAMES
    "userhost-in-names",  // every member's host in NAMES
    "away-notify",        // away marks as they change, without WHO
    "chghost",            // host changes as they happen
    "extended-join",      // JOIN with the account and the real name
    "cap-notify",         // capabilities offered and withdrawn while connected
    "sasl",               // the NickServ login during registration (PLAIN)
    "batch",              // lines that belong together, such as a playback
    "draft/chathistory",  // the server's own history, asked for on joining
    "invite-notify",      // invitations of other members into the listener's channels
    "standard-replies",   // FAIL, WARN and NOTE
};

// What the server offers and what it has granted (CAP LS 302, NEW, DEL, ACK).
// A plain record, bounded whatever the server sends.
class CapabilityNegotiation {
 public:
  static constexpr std::size_t kMaxOffered = 128;
  static constexpr std::size_t kMaxNameBytes = 64;
  static constexpr std::size_t kMaxValueBytes = 1024;

  // The names of an LS or NEW line ("name" or "name=value", space-separated).
  void offer(std::string_view names);
  // A DEL line: withdrawn from the offers and from what is enabled.
  void withdraw(std::string_view names);
  // An ACK line: enabled; "-name" disables.
  void acknowledge(std::string_view names);
  // A NAK line: what was asked for stays off.
  void refuse(std::string_view names);

  // What to ask for now: wanted, offered, neither enabled nor asked for yet,
  // and not refused since it was last offered.
  // The returned names count as asked for.
  // SASL is asked for only with `with_sasl` (a password is stored for the nick)
  // and where the server takes PLAIN.
  std::vector<std::string> take_requests(bool with_sasl);
  bool awaiting_answer() const { return !requested_.empty(); }
  bool enabled(std::string_view name) const { return enabled_.count(name) > 0; }
  std::optional<std::string> value(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> offered_;
  std::set<std::string, std::less<>> requested_;
  std::set<std::string, std::less<>> enabled_;
  std::set<std::string, std::less<>> refused_;  // until offered anew
};

}  // namespace velmo::irc
