#include "emotes/emote_responder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmo::emotes {
namespace {

namespace fs = std::filesystem;

TEST(EmoteResponder, ServesOnlyValidNamesFromInsideTheCache) {
  test::TempDir root;
  const fs::path cache = root / "emocache";
  test::write_text(cache / "smile.png", "PNG-BYTES");
  test::write_text(cache / "anim.GIF", "GIF");
  test::write_text(cache / "pic.webp", "WEBP");
  test::write_text(cache / ".hidden.png", "hidden");
  test::write_text(root / "secret.png", "SECRET");
  fs::create_symlink(root / "secret.png", cache / "out.png");
  fs::create_directory(cache / "dir.png");
  ASSERT_EQ(::mkfifo((cache / "fifo.png").c_str(), 0600), 0);

  struct Row {
    std::string path;
    int status;
    std::string type;
    std::string body;
  };
  const std::vector<Row> rows = {
      {"/smile.png", 200, "image/png", "PNG-BYTES"},
      {"smile.png", 200, "image/png", "PNG-BYTES"},
      {"///smile.png", 200, "image/png", "PNG-BYTES"},
      {"/anim.GIF", 200, "image/gif", "GIF"},
      {"/pic.webp", 200, "image/webp", "WEBP"},
      {"/../secret.png", 404, "", ""},
      {"/a/../smile.png", 404, "", ""},
      {"/emocache/../secret.png", 404, "", ""},
      {"/%2e%2e%2fsecret.png", 404, "", ""},
      {"/smile%2Epng", 404, "", ""},
      {"/sm%69le.png", 404, "", ""},
      {"/missing.png", 404, "", ""},
      {"/x.svg", 404, "", ""},
      {"/.hidden.png", 404, "", ""},
      {"/" + std::string(5000, 'a') + ".png", 404, "", ""},
      {"/out.png", 404, "", ""},
      {"/dir.png", 404, "", ""},
      {"/fifo.png", 404, "", ""},
      {"", 404, "", ""},
      {"/", 404, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.substr(0, 40));
    const EmoteAnswer answer = respond_emote(row.path, cache);
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.body, row.body);
    ASSERT_FALSE(answer.headers.empty());
    EXPECT_EQ(answer.headers.front(), (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"}));
    if (row.status == 200) {
      const std::vector<std::pair<std::string, std::string>> want = {
          {"Access-Control-Allow-Origin", "*"}, {"Content-Type", row.type}, {"Cache-Control", "no-cache"}};
      EXPECT_EQ(answer.headers, want);
    }
  }
}

}  // namespace
}  // namespace velmo::emotes
