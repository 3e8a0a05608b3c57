#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo::system {

// The family names in one font name as the system lists it: the part before "(",
// without one trailing style word ("Semibold Italic", "Bold" …), split at "&",
// each trimmed; parts shorter than two bytes are dropped.
std::vector<std::string> font_families_of(std::string_view name);

// All families of `names`, sorted by bytes, each once.
std::vector<std::string> font_family_list(const std::vector<std::string>& names);

}  // namespace velmo::system
