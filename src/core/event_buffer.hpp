#pragma once

#include "core/event_sink.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmo {

// The one path of events out of the program: each event becomes JSON text once,
// on the thread that emits it, and waits here until its reader (the window's page,
// or the headless host's output) takes everything pending in one piece. The
// buffer is bounded: an emitter that finds it full waits for room, so a
// connection that floods stops reading its socket and TCP holds the server back.
// Nothing is dropped.
class EventBuffer final : public EventSink {
 public:
  // Told, on the emitting thread, when the buffer has turned from empty to not
  // empty: the reader should take soon.
  using Wake = std::function<void()>;

  static constexpr std::size_t kDefaultLimit = 8 * 1024 * 1024;

  explicit EventBuffer(Wake wake = {}, std::size_t limit_bytes = kDefaultLimit);

  void emit(const std::string& event, Json payload) override;
  void emit_json(std::string_view event, std::string_view payload_json) override;
  // A finished line of the host's own (a command's answer), kept in order with
  // the events around it. Never waits for room.
  void push_line(std::string_view line);
  // The reader is going away: from now on no emitter waits for room (what is
  // still emitted is kept for a last take, if there is one).
  void close() override;
  void begin_burst() override;
  void end_burst() override;

  // One record of a taken batch: an event or a line of the host's own.
  struct Record {
    bool is_event;
    std::string_view event_json;  // the event's name as a JSON string (events only)
    std::string_view payload;     // the payload's JSON text, or the whole line
  };
  // Everything pending, in the order it came. `text` holds the events as one JSON
  // array of [name, payload] pairs, as the page takes them ("" when there are
  // none); `records` point into `text` and `lines`.
  struct Batch {
    std::string text;
    std::string lines;
    std::vector<Record> records;
    bool empty() const { return records.empty(); }
  };
  // Moves everything pending into `out` (whose old contents go) and makes room.
  void take(Batch& out);

  // Bytes waiting to be taken.
  std::size_t pending_bytes();

  void set_wake(Wake wake);

 private:
  struct Span {
    bool is_event;
    std::size_t event_begin, event_size, payload_begin, payload_size;
  };

  std::mutex mutex_;
  std::condition_variable room_;
  Wake wake_;
  std::size_t limit_;
  bool closed_ = false;
  bool wake_held_ = false;  // the buffer turned non-empty during a burst; its end wakes the reader
  std::string text_;        // "[" then the pending pairs, separated by commas
  std::string lines_;       // the host's own lines, one after the other
  std::vector<Span> spans_;
};

}  // namespace velmo

namespace velmo {

// A thread of its own that takes every batch of a buffer as soon as there is one
// and hands it to `handle`; when it goes, it takes the last batch first. The
// headless host writes its output this way.
class EventReader {
 public:
  using Handle = std::function<void(const EventBuffer::Batch&)>;
  EventReader(EventBuffer& buffer, Handle handle);
  ~EventReader();

  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

 private:
  void read_until_done();

  EventBuffer& buffer_;
  Handle handle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace velmo
