#include "core/event_buffer.hpp"

#include "core/json_writer.hpp"

namespace velmo {

namespace {

// The buffer this thread is in a burst on, and how deep.
thread_local const EventBuffer* t_burst_buffer = nullptr;
thread_local int t_burst_depth = 0;

}  // namespace

EventBuffer::EventBuffer(Wake wake, std::size_t limit_bytes) : wake_(std::move(wake)), limit_(limit_bytes) {}

void EventBuffer::set_wake(Wake wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void EventBuffer::emit(const std::string& event, Json payload) {
  // Serialised here, on the emitting thread, before the lock is taken.
  const std::string text = dump_json(payload);
  emit_json(event, text);
}

void EventBuffer::emit_json(std::string_view event, std::string_view payload_json) {
  Wake wake;
  {
    std::unique_lock lock(mutex_);
    if (!closed_ && text_.size() >= limit_ && wake_held_) {
      // Full in the middle of a burst: the reader has to know before anyone waits for it.
      wake_held_ = false;
      const Wake held = wake_;
      lock.unlock();
      if (held) held();
      lock.lock();
    }
    room_.wait(lock, [&] { return closed_ || text_.size() < limit_; });
    const bool was_empty = spans_.empty();
    text_ += text_.empty() ? '[' : ',';
    text_ += '[';
    Span span{true, text_.size(), 0, 0, 0};
    append_json_string(text_, event);
    span.event_size = text_.size() - span.event_begin;
    text_ += ',';
    span.payload_begin = text_.size();
    text_ += payload_json;
    span.payload_size = payload_json.size();
    text_ += ']';
    spans_.push_back(span);
    if (was_empty) {
      if (t_burst_buffer == this)
        wake_held_ = true;
      else
        wake = wake_;
    }
  }
  if (wake) wake();
}

void EventBuffer::begin_burst() {
  // A thread bursts on one buffer at a time; a nested burst on another one
  // simply wakes as usual.
  if (t_burst_depth == 0) t_burst_buffer = this;
  if (t_burst_buffer == this) ++t_burst_depth;
}

void EventBuffer::end_burst() {
  if (t_burst_buffer != this) return;
  if (--t_burst_depth > 0) return;
  t_burst_buffer = nullptr;
  Wake wake;
  {
    std::lock_guard lock(mutex_);
    if (!wake_held_) return;
    wake_held_ = false;
    wake = wake_;
  }
  if (wake) wake();
}

void EventBuffer::push_line(std::string_view line) {
  Wake wake;
  {
    std::lock_guard lock(mutex_);
    const bool was_empty = spans_.empty();
    spans_.push_back({false, 0, 0, lines_.size(), line.size()});
    lines_ += line;
    if (was_empty) wake = wake_;
  }
  if (wake) wake();
}

namespace {

// What a quiet buffer keeps of the room a flood made it take; the rest goes back,
// so memory after a flood is what it was before.
constexpr std::size_t kKeptCapacity = 256 * 1024;

void empty_and_trim(std::string& text) {
  if (text.capacity() > kKeptCapacity)
    std::string().swap(text);
  else
    text.clear();
}

}  // namespace

void EventBuffer::take(Batch& out) {
  out.records.clear();
  empty_and_trim(out.lines);
  empty_and_trim(out.text);
  if (out.records.capacity() > kKeptCapacity / sizeof(Record)) std::vector<Record>().swap(out.records);
  {
    std::lock_guard lock(mutex_);
    if (spans_.empty()) return;
    if (!text_.empty()) text_ += ']';
    out.text.swap(text_);
    out.lines.swap(lines_);
    out.records.reserve(spans_.size());
    for (const Span& span : spans_) {
      if (span.is_event)
        out.records.push_back({true, std::string_view(out.text).substr(span.event_begin, span.event_size),
                               std::string_view(out.text).substr(span.payload_begin, span.payload_size)});
      else
        out.records.push_back({false, {}, std::string_view(out.lines).substr(span.payload_begin, span.payload_size)});
    }
    if (spans_.capacity() > kKeptCapacity / sizeof(Span))
      std::vector<Span>().swap(spans_);
    else
      spans_.clear();
  }
  room_.notify_all();
}

std::size_t EventBuffer::pending_bytes() {
  std::lock_guard lock(mutex_);
  return text_.size() + lines_.size();
}

void EventBuffer::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

EventReader::EventReader(EventBuffer& buffer, Handle handle)
    : buffer_(buffer), handle_(std::move(handle)), thread_([this] { read_until_done(); }) {
  buffer_.set_wake([this] {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_one();
  });
}

EventReader::~EventReader() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
  buffer_.set_wake({});
}

void EventReader::read_until_done() {
  EventBuffer::Batch batch;
  while (true) {
    bool last;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return woken_ || done_; });
      woken_ = false;
      last = done_;
    }
    // Taken after the flag was cleared: a record that arrived meanwhile is in
    // this batch or wakes the next round.
    buffer_.take(batch);
    if (!batch.empty()) handle_(batch);
    if (last) return;
  }
}

}  // namespace velmo
