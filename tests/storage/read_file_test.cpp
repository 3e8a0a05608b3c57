#include "storage/read_file.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace velmo::storage {
namespace {

TEST(ReadWholeFile, TellsMissingFromUnreadableAndKeepsEveryByte) {
  test::TempDir dir;
  const FileRead missing = read_whole_file(dir / "nothing.json");
  EXPECT_EQ(missing.state, FileRead::State::missing);
  EXPECT_EQ(missing.error, "");

  const FileRead directory = read_whole_file(dir.path());
  EXPECT_EQ(directory.state, FileRead::State::failed);
  EXPECT_EQ(directory.error, "Is a directory");

  // Larger than one read and holding NUL bytes, so every chunk must be kept whole.
  std::string bytes(200000, 'x');
  bytes[0] = '\0';
  bytes[65536] = '\0';
  bytes.back() = 'z';
  test::write_text(dir / "big.bin", bytes);
  const FileRead big = read_whole_file(dir / "big.bin");
  EXPECT_EQ(big.state, FileRead::State::ok);
  EXPECT_EQ(big.content, bytes);
}

}  // namespace
}  // namespace velmo::storage
