/*
 * Pins the character limits of a notification and the way calls merge while an earlier one is
 * still being handled. submit answers true when the caller has to start a worker, and take hands
 * over what is pending. The merge test needs its order: the empty take at its end is what makes
 * the next submit answer true again.
 */
#include "system/toast_slot.hpp"

#include <gtest/gtest.h>

namespace velmo::system {
namespace {

// Counts pieces, not bytes: 250 times "ä" is 250 characters but 500 bytes in UTF-8.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CutCharacters, CountsCharactersNotBytes) {
  struct Case {
    std::string name, text;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"ascii shorter", "abc", 5, "abc"},
      {"ascii exact", "abcde", 5, "abcde"},
      {"ascii longer", "abcdef", 5, "abcde"},
      {"umlauts are one character each", "äöüßé", 3, "äöü"},
      {"four-byte emoji kept whole", "a😀b", 2, "a😀"},
      {"cut right before an emoji", "ab😀", 2, "ab"},
      {"zero", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_characters(c.text, c.max), c.want);
  }
}

TEST(ToastSlot, CutsTitleAndBodyAndMergesWhileTheWorkerRuns) {
  ToastSlot slot;
  EXPECT_TRUE(slot.submit(repeat("T", 100), repeat("ä", 250)));
  auto first = slot.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->count, 1u);
  EXPECT_EQ(first->title, repeat("T", 80));
  EXPECT_EQ(first->body, repeat("ä", 200));
  EXPECT_EQ(toast_text(*first).body, repeat("ä", 200));

  // The worker still runs: later calls merge and start nothing.
  EXPECT_FALSE(slot.submit("zwei", "b2"));
  EXPECT_FALSE(slot.submit("drei", repeat("ö", 250)));
  auto merged = slot.take();
  ASSERT_TRUE(merged);
  // The first call was already taken, so the count is 2 and not 3, and the last title wins.
  EXPECT_EQ(merged->count, 2u);
  const ToastText text = toast_text(*merged);
  EXPECT_EQ(text.title, "drei");
  // "(2 Meldungen) " is 14 characters; the whole body stays at 200 characters.
  EXPECT_EQ(text.body, "(2 Meldungen) " + repeat("ö", 186));

  // Nothing pending: the worker ends, and the next call must start a new one.
  EXPECT_FALSE(slot.take());
  EXPECT_TRUE(slot.submit("neu", "n"));
}

TEST(ToastSlot, PrefixCountsEveryMergedCall) {
  EXPECT_EQ(toast_text({"t", "Hallo", 4}).body, "(4 Meldungen) Hallo");
  EXPECT_EQ(toast_text({"t", "Hallo", 12}).body, "(12 Meldungen) Hallo");
  // A count of 1 means nothing was merged, so no prefix appears.
  EXPECT_EQ(toast_text({"t", "Hallo", 1}).body, "Hallo");
}

}  // namespace
}  // namespace velmo::system
