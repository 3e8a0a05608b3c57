#pragma once

#include "core/json.hpp"

#include <functional>

namespace velmo::storage {

// The password fields of a settings document: `directPass`, `zncPass` and every
// value of the member object `nickservPasswords`, when the document is an object.
// `visit` may replace the value it is given.
void for_each_password_field(Json& document, const std::function<void(Json& value)>& visit);

}  // namespace velmo::storage
