#pragma once

#include "core/json.hpp"

#include <functional>
#include <string>

namespace velmo::storage {

// The password fields of a settings document: `directPass`, `zncPass` and every
// value of the member object `nickservPasswords`, when the document is an object.
// `visit` may replace the value it is given.
void for_each_password_field(Json& document, const std::function<void(Json& value)>& visit);

// The same fields, each with a name that tells it apart from the others of its
// document: the member name, or "nickservPasswords/" and the nick.
void for_each_named_password_field(Json& document,
                                   const std::function<void(const std::string& name, Json& value)>& visit);

}  // namespace velmo::storage
