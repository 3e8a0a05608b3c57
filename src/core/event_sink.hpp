#pragma once

#include "core/json.hpp"

#include <string>

namespace velmo {

// Where the core's events go. The window delivers them to the page; tests record
// them. emit may be called from any thread; one caller's events must reach every
// listener in the order of its calls.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, Json payload) = 0;
};

}  // namespace velmo
