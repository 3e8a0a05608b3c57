#include "core/json.hpp"

namespace velmo {

namespace {

constexpr auto kReplace = Json::error_handler_t::replace;

}  // namespace

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, kReplace); }
std::string dump_json_pretty(const Json& value) { return value.dump(2, ' ', false, kReplace); }

}  // namespace velmo
