/*
 * Checks the parser that stands before every save: which texts it accepts, what its errors say and
 * that member order survives. The limits on nesting and on object size are tried from both sides,
 * with texts built by the two helpers.
 */
#include "storage/json_text.hpp"

#include <gtest/gtest.h>

namespace velmo::storage {
namespace {

// nested(2) gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// object_with_keys(2) gives {"k0":0,"k1":0}; the keys are all different.
std::string object_with_keys(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

TEST(JsonText, AcceptsOneValueOfAnyKindSurroundedByWhiteSpace) {
  // The two objects of 6,000 keys pass together, since the cost of adding a member grows with its
  // own object and not with the whole text.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"{}", true},
      {"[]", true},
      {"42", true},
      {"\"x\"", true},
      {"null", true},
      {" \t\r\n{\"a\": [1, {\"b\": null}]} \n\t\r ", true},
      {nested(128), true},
      {"{\"s\": \"[[[[ brackets in a string do not nest \\\" [[[\"}", true},
      {"", false},
      {"   ", false},
      {"{", false},
      {"{} x", false},
      {"{}{}", false},
      {"[1,]", false},
      {"{\"a\": 1} // comment", false},
      {"\xEF\xBB\xBF{}", false},
      {"\f{}", false},
      {"\"\xFF\"", false},
      {nested(129), false},
      // Copying or serialising the parsed value would recurse once per level.
      {"{\"a\":" + nested(100'000) + ",\"b\":1}", false},
      {"{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']'), false},
      // Every member added to an ordered object searches the ones before it.
      {object_with_keys(10'000), true},
      {object_with_keys(40'000), false},
      {"[" + object_with_keys(6'000) + "," + object_with_keys(6'000) + "]", true},
      // Numbers the library cannot hold raise another kind of its exceptions.
      {"{\"a\": 1e400}", false},
      {"[-1e400]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Json out;
    const auto error = parse_json_text(c.text, out);
    EXPECT_EQ(!error.has_value(), c.ok) << error.value_or("");
  }
}

TEST(JsonText, ErrorsNameLineAndColumn) {
  Json out;
  // The stray x follows two spaces on the third line, hence column 3.
  const auto bad = parse_json_text("{\n  \"a\": 1,\n  x\n}", out);
  ASSERT_TRUE(bad);
  EXPECT_NE(bad->find("line 3, column 3"), std::string::npos) << *bad;
  const auto deep = parse_json_text("\n" + nested(129), out);
  ASSERT_TRUE(deep);
  EXPECT_NE(deep->find("line 2, column 129"), std::string::npos) << *deep;
  // The message names the limit and, as checked next, lacks the library's own prefix.
  EXPECT_NE(deep->find("128"), std::string::npos);
  EXPECT_EQ(deep->find("[json.exception"), std::string::npos);
}

TEST(JsonText, KeepsMemberOrder) {
  Json out;
  // The keys are out of alphabetical order, so a sorting container would fail this.
  ASSERT_FALSE(parse_json_text(R"({"z": 1, "a": 2, "m": 3})", out));
  EXPECT_EQ(dump_json(out), R"({"z":1,"a":2,"m":3})");
}

}  // namespace
}  // namespace velmo::storage
