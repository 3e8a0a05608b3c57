#include "core/event_buffer.hpp"
#include "core/json_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace velmo {
namespace {

using namespace std::chrono_literals;

TEST(JsonWriter, WritesWhatTheTreeWouldWrite) {
  const std::string cases[] = {
      "",
      "plain",
      "Grüße 🌻 aus dem Garten",
      "quote \" backslash \\ slash /",
      std::string("controls \x01\x08\x09\x0a\x0c\x0d\x1f and DEL \x7f", 30),
      std::string("nul \0 inside", 12),
      "\u2028\u2029 line and paragraph separators",
      "invalid \xC3 and \xFF bytes",
      // Longer than a word, with what needs care at every place within one.
      "a longer plain line with a \"quote\" in it, a tab\there and a \\ at the end",
      std::string(7, 'x') + "🌻" + std::string(9, 'y') + "ü",
      "a cut character at the very end \xF0\x9F\x8C",
      "\xED\xA0\x80 a surrogate, \xC0\xAF an overlong slash, \xF4\x90\x80\x80 beyond U+10FFFF",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    std::string written;
    append_json_string(written, text);
    EXPECT_EQ(written, dump_json(Json(text)));
  }
  std::string object;
  JsonWriter(object)
      .begin_object()
      .key("id")
      .number(-7)
      .key("nick")
      .null()
      .key("text")
      .string("a\"b")
      .key("old")
      .boolean(true)
      .key("new")
      .boolean(false)
      .end_object();
  EXPECT_EQ(object, dump_json(Json{{"id", -7}, {"nick", nullptr}, {"text", "a\"b"}, {"old", true}, {"new", false}}));
}

TEST(EventBuffer, KeepsOrderAndHandsOverOneArrayPerBatch) {
  int wakes = 0;
  EventBuffer buffer([&] { ++wakes; });
  buffer.emit("irc-status", Json{{"connected", true}});
  buffer.push_line(R"({"id":1,"ok":null})");
  buffer.emit_json("irc-message", R"({"text":"hallo"})");
  EXPECT_EQ(wakes, 1) << "woken once, when the buffer stopped being empty";

  EventBuffer::Batch batch;
  buffer.take(batch);
  EXPECT_EQ(batch.text, R"([["irc-status",{"connected":true}],["irc-message",{"text":"hallo"}]])");
  ASSERT_EQ(batch.records.size(), 3u);
  EXPECT_TRUE(batch.records[0].is_event);
  EXPECT_EQ(batch.records[0].event_json, "\"irc-status\"");
  EXPECT_FALSE(batch.records[1].is_event);
  EXPECT_EQ(batch.records[1].payload, R"({"id":1,"ok":null})");
  EXPECT_EQ(batch.records[2].payload, R"({"text":"hallo"})");

  buffer.take(batch);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(batch.text, "");
  buffer.emit_json("x", "1");
  EXPECT_EQ(wakes, 2);
  buffer.take(batch);
  EXPECT_EQ(batch.text, R"([["x",1]])");
}

TEST(EventBuffer, ABurstWakesItsReaderOnceAtItsEnd) {
  int wakes = 0;
  EventBuffer buffer([&] { ++wakes; });
  EventBuffer::Batch batch;
  {
    EventSink::Burst burst(buffer);
    buffer.emit_json("a", "1");
    {
      EventSink::Burst nested(buffer);
      buffer.emit_json("b", "2");
    }
    EXPECT_EQ(wakes, 0) << "a nested burst's end is not the end";
    // The reader came by anyway (woken by someone else) and took what there was.
    buffer.take(batch);
    buffer.emit_json("c", "3");
  }
  EXPECT_EQ(wakes, 1);
  buffer.take(batch);
  EXPECT_EQ(batch.text, R"([["c",3]])");
  buffer.emit_json("d", "4");
  EXPECT_EQ(wakes, 2) << "outside a burst every event wakes as before";

  // Another thread's events are no part of this thread's burst.
  buffer.take(batch);
  EventSink::Burst burst(buffer);
  std::thread([&] { buffer.emit_json("e", "5"); }).join();
  EXPECT_EQ(wakes, 3);
}

// A burst that fills the buffer wakes its reader before it waits for room;
// otherwise both would wait for each other for ever.
TEST(EventBuffer, ABurstThatFillsTheBufferWakesItsReaderFirst) {
  constexpr int kEvents = 500;
  EventBuffer::Batch batch;
  std::atomic<int> taken{0};
  std::atomic<bool> woken{false};
  EventBuffer buffer([&] { woken = true; }, 64);
  std::thread reader([&] {
    while (taken < kEvents) {
      if (!woken.exchange(false)) {
        std::this_thread::yield();
        continue;
      }
      buffer.take(batch);
      taken += static_cast<int>(batch.records.size());
    }
  });
  {
    EventSink::Burst burst(buffer);
    for (int i = 0; i < kEvents - 1; ++i) buffer.emit_json("n", std::to_string(i));
  }
  buffer.emit_json("n", "last");
  reader.join();
  EXPECT_EQ(taken, kEvents);
}

// A flood through a buffer of a few events: the emitter waits for room instead of
// growing the buffer, and every event arrives, in order.
TEST(EventBuffer, AFullBufferHoldsTheEmitterBackAndDropsNothing) {
  constexpr std::size_t kLimit = 256;
  constexpr int kEvents = 2000;
  EventBuffer buffer({}, kLimit);
  std::thread emitter([&] {
    for (int i = 0; i < kEvents; ++i) buffer.emit_json("n", std::to_string(i));
  });
  int next = 0;
  std::size_t largest = 0;
  EventBuffer::Batch batch;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (next < kEvents && std::chrono::steady_clock::now() < deadline) {
    buffer.take(batch);
    largest = std::max(largest, batch.text.size());
    for (const auto& record : batch.records) {
      ASSERT_EQ(record.payload, std::to_string(next));
      ++next;
    }
  }
  emitter.join();
  EXPECT_EQ(next, kEvents);
  // At most one event beyond the limit: the one whose arrival filled it.
  EXPECT_LE(largest, kLimit + std::string(R"(,["n",1999])").size() + 1);
}

TEST(EventBuffer, ClosingReleasesAnEmitterThatWaitsForRoom) {
  EventBuffer buffer({}, 8);
  buffer.emit_json("first", "\"fills the buffer\"");
  auto second = std::async(std::launch::async, [&] { buffer.emit_json("second", "2"); });
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout) << "the full buffer holds it back";
  buffer.close();
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  // What was emitted is still there for a last take.
  EventBuffer::Batch batch;
  buffer.take(batch);
  EXPECT_EQ(batch.records.size(), 2u);
}

}  // namespace
}  // namespace velmo
