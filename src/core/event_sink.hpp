#pragma once

#include "core/json.hpp"

#include <string>
#include <string_view>

namespace velmo {

// Where the core's events go. The window delivers them to the page; tests record
// them. emit may be called from any thread; one caller's events must reach every
// listener in the order of its calls.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, Json payload) = 0;
  // An event whose payload is already JSON text (the most frequent events are
  // written straight to text). A sink that keeps text takes it as it is.
  virtual void emit_json(std::string_view event, std::string_view payload_json) {
    emit(std::string(event), Json::parse(payload_json));
  }
  // The reader is going away: nothing may wait for it any longer.
  virtual void close() {}

  // Events this thread emits between the two reach their reader together at the
  // end: one wake-up for everything a chunk read from a socket brought, not one
  // per event. Calls nest; only the outermost end wakes.
  virtual void begin_burst() {}
  virtual void end_burst() {}

  class Burst {
   public:
    explicit Burst(EventSink& sink) : sink_(sink) { sink_.begin_burst(); }
    ~Burst() { sink_.end_burst(); }
    Burst(const Burst&) = delete;
    Burst& operator=(const Burst&) = delete;

   private:
    EventSink& sink_;
  };
};

}  // namespace velmo
