/*
 * Reduces font names as a system lists them to bare family names. One function strips a name's
 * parenthesised tail, then its style suffix, and splits the remainder at ampersands; the other
 * runs each listed name through it and gathers the parts in a set, which sorts them and removes
 * duplicates.
 */
#include "system/installed_fonts.hpp"

#include <array>
#include <set>

namespace velmo::system {

namespace {

// The combined styles come first, so that "Light Italic" goes as a whole.
constexpr std::array<std::string_view, 15> kStyleSuffixes = {
    " Bold Italic", " Light Italic", " Semibold Italic", " SemiLight Italic", " Black Italic", " Medium Italic",
    " Bold",        " Italic",       " Light",           " Semibold",         " SemiLight",    " Black",
    " Medium",      " ExtraBold",    " Regular"};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::vector<std::string> font_families_of(std::string_view name) {
  name = trim(name.substr(0, name.find('(')));
  for (const auto suffix : kStyleSuffixes) {
    // Each suffix starts with a space, so a family called just "Bold" is kept; "Abc & Def Light
    // Italic (X)" gives "Abc" and "Def".
    if (name.ends_with(suffix)) {
      name = trim(name.substr(0, name.size() - suffix.size()));
      break;
    }
  }
  std::vector<std::string> families;
  while (true) {
    const auto amp = name.find('&');
    const auto part = trim(name.substr(0, amp));
    if (part.size() >= 2) families.emplace_back(part);
    // No ampersand means substr above already took the rest.
    if (amp == std::string_view::npos) break;
    name.remove_prefix(amp + 1);
  }
  return families;
}

std::vector<std::string> font_family_list(const std::vector<std::string>& names) {
  std::set<std::string> families;
  for (const auto& name : names)
    for (auto& family : font_families_of(name)) families.insert(std::move(family));
  return {families.begin(), families.end()};
}

}  // namespace velmo::system
