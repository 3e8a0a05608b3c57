#include "irc/capabilities.hpp"

#include <algorithm>

namespace velmo::irc {

namespace {

// Calls `each(name, value)` for every "name[=value]" word of `names`.
template <typename F>
void for_each_capability(std::string_view names, F&& each) {
  while (!names.empty()) {
    const std::size_t space = names.find(' ');
    const std::string_view word = names.substr(0, space);
    names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    if (word.empty()) continue;
    const std::size_t equals = word.find('=');
    each(word.substr(0, equals), equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1));
  }
}

// Erases by a view of the name (std::set's own erase takes only its key type until C++23).
template <typename Container>
void erase_name(Container& container, std::string_view name) {
  if (const auto it = container.find(name); it != container.end()) container.erase(it);
}

bool wanted(std::string_view name) {
  return std::find(std::begin(kWantedCapabilities), std::end(kWantedCapabilities), name) !=
         std::end(kWantedCapabilities);
}

}  // namespace

void CapabilityNegotiation::offer(std::string_view names) {
  for_each_capability(names, [&](std::string_view name, std::string_view value) {
    if (name.empty() || name.size() > kMaxNameBytes) return;
    // Names the session never asks for are kept only up to the bound, so a long
    // list cannot push out the ones it does ask for.
    if (!wanted(name) && !offered_.count(name) && offered_.size() >= kMaxOffered) return;
    offered_[std::string(name)] = std::string(value.substr(0, kMaxValueBytes));
    // Offered anew, a refused capability may be asked for once more.
    erase_name(refused_, name);
  });
}

void CapabilityNegotiation::withdraw(std::string_view names) {
  for_each_capability(names, [&](std::string_view name, std::string_view) {
    erase_name(offered_, name);
    erase_name(enabled_, name);
    erase_name(requested_, name);
  });
}

void CapabilityNegotiation::acknowledge(std::string_view names) {
  for_each_capability(names, [&](std::string_view name, std::string_view) {
    const bool off = name.starts_with('-');
    if (off) name.remove_prefix(1);
    erase_name(requested_, name);
    // Only capabilities the session understands are enabled; an ACK for any other changes nothing.
    if (off) {
      erase_name(enabled_, name);
    } else if (wanted(name)) {
      enabled_.insert(std::string(name));
    }
  });
}

void CapabilityNegotiation::refuse(std::string_view names) {
  for_each_capability(names, [&](std::string_view name, std::string_view) {
    const auto it = requested_.find(name);
    if (it == requested_.end()) return;
    requested_.erase(it);
    refused_.insert(std::string(name));
  });
}

namespace {

bool takes_plain(std::string_view mechanisms) {
  if (mechanisms.empty()) return true;  // a server that names none takes PLAIN, the one every server has
  while (!mechanisms.empty()) {
    const std::size_t comma = mechanisms.find(',');
    if (mechanisms.substr(0, comma) == "PLAIN") return true;
    if (comma == std::string_view::npos) break;
    mechanisms.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::vector<std::string> CapabilityNegotiation::take_requests(bool with_sasl) {
  std::vector<std::string> out;
  for (const std::string_view name : kWantedCapabilities) {
    if (name == "sasl" && (!with_sasl || !offered_.count(name) || !takes_plain(offered_.find(name)->second))) continue;
    if (!offered_.count(name) || enabled_.count(name) || requested_.count(name) || refused_.count(name)) continue;
    out.emplace_back(name);
    requested_.insert(std::string(name));
  }
  return out;
}

std::optional<std::string> CapabilityNegotiation::value(std::string_view name) const {
  const auto it = offered_.find(name);
  if (it == offered_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velmo::irc
