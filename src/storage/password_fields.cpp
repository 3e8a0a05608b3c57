/*
 * Visits the password fields present in a settings document: two top-level members, then each
 * entry of the nick object. Loading and saving share this one list, so a field added here is both
 * opened and sealed.
 */
#include "storage/password_fields.hpp"

namespace velmo::storage {

void for_each_named_password_field(Json& document,
                                   const std::function<void(const std::string& name, Json& value)>& visit) {
  if (!document.is_object()) return;
  for (const char* name : {"directPass", "zncPass"}) {
    const auto it = document.find(name);
    // Values of any JSON type are passed on, so visitors must check the type themselves.
    if (it != document.end()) visit(name, *it);
  }
  const auto nickserv = document.find("nickservPasswords");
  if (nickserv != document.end() && nickserv->is_object())
    for (auto it = nickserv->begin(); it != nickserv->end(); ++it) visit("nickservPasswords/" + it.key(), *it);
}

void for_each_password_field(Json& document, const std::function<void(Json& value)>& visit) {
  for_each_named_password_field(document, [&](const std::string&, Json& value) { visit(value); });
}

}  // namespace velmo::storage
