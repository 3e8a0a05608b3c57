// The real installer program, packed at test time, against fake program
// folders whose paths hold spaces.
#include "installer/installer_harness.hpp"

#include <signal.h>

#include <fstream>

namespace velmo::installer::test {
namespace {

struct Fixture {
  velmo::test::TempDir root;
  fs::path dir = root / "Meine Programme/VelmoChat portabel";
  fs::path started = root / "started.txt";

  Fixture() {
    write_text(dir / "velmo-chat", fake_program("alt", started));
    fs::permissions(dir / "velmo-chat", fs::perms(0755));
    write_text(dir / "portable.flag", "");
    write_text(dir / "data/config.json", R"({"directNick": "Lena"})");
  }

  // The new release: a program that is 1 MiB long, so a size limit can cut it.
  fs::path new_installer() {
    std::string program = fake_program("neu", started) + "#";
    program.resize(1 << 20, 'x');
    return pack(root.path(), {{"program/velmo-chat", program + "\n"}});
  }

  Finished update(const fs::path& installer, std::vector<std::string> extra = {}, std::optional<rlim_t> limit = {}) {
    std::vector<std::string> arguments{"/UPDATE", "/MODE=portable", "/D=" + dir.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(installer, arguments, root / "installer-output.txt", limit);
  }
};

TEST(Installer, AnUpdateReplacesTheProgramKeepsItsDataAndStartsTheNewVersion) {
  Fixture f;
  const Finished result = f.update(f.new_installer());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  ASSERT_TRUE(wait_for_line(f.started));
  EXPECT_EQ(read_text(f.started), "neu\n");
  EXPECT_EQ(read_text(f.dir / "velmo-chat").rfind(fake_program("neu", f.started), 0), 0u);
  EXPECT_EQ(fs::status(f.dir / "velmo-chat").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(fs::is_regular_file(f.dir / "portable.flag"));
  EXPECT_EQ(read_text(f.dir / "data/config.json"), R"({"directNick": "Lena"})");
  // Nothing of the swap is left beside the folder.
  EXPECT_EQ(names_in(f.dir.parent_path()), std::vector<std::string>{"VelmoChat portabel"});
}

TEST(Installer, WaitsUntilTheRunningProgramHasEnded) {
  // The launcher, or the window program it has become.
  for (const char* name : {"velmo-chat", "velmo-chat-window"}) {
    SCOPED_TRACE(name);
    Fixture f;
    const fs::path installer = f.new_installer();
    // A running program whose executable is the one in the folder.
    fs::copy_file("/bin/sleep", f.dir / name, fs::copy_options::overwrite_existing);
    const pid_t running = fork();
    if (running == 0) {
      const std::string program = (f.dir / name).string();
      ::execl(program.c_str(), program.c_str(), "1.5", nullptr);
      _exit(127);
    }
    while (fs::read_symlink("/proc/" + std::to_string(running) + "/exe").string() != (f.dir / name).string())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Finished result = f.update(installer, {"/WAIT=20"});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // Had the installer not waited, the program would still be running now.
    int status = 0;
    EXPECT_EQ(::waitpid(running, &status, WNOHANG), running);
    EXPECT_TRUE(wait_for_line(f.started));
  }
}

TEST(Installer, AFailedUpdateLeavesTheOldProgramWhole) {
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> damage;  // done to the installer file
    std::optional<rlim_t> file_size_limit;
    bool keep_running = false;
    int want_exit;
    const char* want_reason;
  };
  auto flip_byte = [](const fs::path& file) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(fs::file_size(file) - 4096));
    const char c = static_cast<char>(io.get());
    io.seekp(static_cast<std::streamoff>(fs::file_size(file) - 4096));
    io.put(static_cast<char>(c ^ 1));
  };
  auto cut = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
  const std::vector<Row> rows = {
      {"a changed byte in the archive", flip_byte, {}, false, 3, "beschädigt"},
      {"an archive cut short", cut, {}, false, 3, "beschädigt"},
      {"a full disk", {}, rlim_t{256 * 1024}, false, 5, "File too large"},
      {"the program still running", {}, {}, true, 4, "läuft noch"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    const fs::path installer = f.new_installer();
    if (row.damage) row.damage(installer);
    pid_t running = -1;
    if (row.keep_running) {
      fs::copy_file("/bin/sleep", f.dir / "velmo-chat", fs::copy_options::overwrite_existing);
      running = fork();
      if (running == 0) {
        const std::string program = (f.dir / "velmo-chat").string();
        ::execl(program.c_str(), program.c_str(), "60", nullptr);
        _exit(127);
      }
      while (fs::read_symlink("/proc/" + std::to_string(running) + "/exe").string() != (f.dir / "velmo-chat").string())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto before = snapshot(f.dir);
    const Finished result = f.update(installer, {"/WAIT=1"}, row.file_size_limit);
    if (running > 0) {
      ::kill(running, SIGKILL);
      ::waitpid(running, nullptr, 0);
    }
    EXPECT_EQ(result.exit_code, row.want_exit) << result.output;
    EXPECT_NE(result.output.find(row.want_reason), std::string::npos) << result.output;
    EXPECT_EQ(snapshot(f.dir), before);
    EXPECT_EQ(names_in(f.dir.parent_path()), std::vector<std::string>{"VelmoChat portabel"});
    EXPECT_FALSE(fs::exists(f.started));
  }
}

TEST(Installer, NeverFollowsASymbolicLinkOutOfTheProgramFolder) {
  Fixture f;
  const fs::path outside = f.root / "elsewhere";
  write_text(outside / "victim.txt", "bleibt");
  write_text(outside / "data/secret.txt", "bleibt auch");
  // The program and the data folder are links to files outside.
  fs::remove(f.dir / "velmo-chat");
  fs::create_symlink(outside / "victim.txt", f.dir / "velmo-chat");
  fs::remove_all(f.dir / "data");
  fs::create_directory_symlink(outside / "data", f.dir / "data");
  const auto outside_before = snapshot(outside);

  const Finished result = f.update(f.new_installer());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(snapshot(outside), outside_before);
  EXPECT_FALSE(fs::is_symlink(f.dir / "velmo-chat"));
  // The data link moves on as a link; what it points to was not copied.
  EXPECT_TRUE(fs::is_symlink(f.dir / "data"));
  EXPECT_EQ(fs::read_symlink(f.dir / "data"), outside / "data");
  EXPECT_TRUE(wait_for_line(f.started));

  // A program folder that is itself a link is refused, and its target left alone.
  Fixture g;
  const fs::path real = g.root / "real folder";
  fs::rename(g.dir, real);
  fs::create_directory_symlink(real, g.dir);
  const auto real_before = snapshot(real);
  const Finished refused = g.update(g.new_installer());
  EXPECT_EQ(refused.exit_code, 5) << refused.output;
  EXPECT_EQ(snapshot(real), real_before);
  EXPECT_FALSE(fs::exists(g.started));
}

TEST(Installer, AFirstInstallationPlacesProgramMenuEntryAndIcons) {
  velmo::test::TempDir root;
  const fs::path prefix = root / "Persönlicher Ordner/.local";
  const std::string id = VELMO_APP_ID;
  const std::string entry = read_text(VELMO_SHARE_DIR "/applications/" + id + ".desktop");
  ASSERT_FALSE(entry.empty());
  const fs::path installer = pack(root.path(), {{"program/velmo-chat", "#!/bin/sh\nexit 0\n"},
                                                {"share/applications/" + id + ".desktop", entry},
                                                {"share/icons/hicolor/48x48/apps/" + id + ".png", "png"}});
  for (int round = 0; round < 2; ++round) {  // the second time over an existing installation
    SCOPED_TRACE(round);
    const Finished result = run(installer, {"/PREFIX=" + prefix.string()}, root / "output.txt");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_text(prefix / "lib/velmo-chat/velmo-chat"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(fs::canonical(prefix / "bin/velmo-chat"), fs::canonical(prefix / "lib/velmo-chat/velmo-chat"));
    EXPECT_EQ(read_text(prefix / "share/icons/hicolor/48x48/apps" / (id + ".png")), "png");
    const std::string installed = read_text(prefix / "share/applications" / (id + ".desktop"));
    EXPECT_NE(installed.find("\nExec=\"" + (prefix / "lib/velmo-chat/velmo-chat").string() + "\"\n"), std::string::npos)
        << installed;
    EXPECT_EQ(names_in(prefix / "lib"), std::vector<std::string>{"velmo-chat"});
  }
  if (!fs::exists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is missing";
  const Finished valid = run("/usr/bin/desktop-file-validate",
                             {(prefix / "share/applications" / (id + ".desktop")).string()}, root / "validate.txt");
  EXPECT_EQ(valid.exit_code, 0) << valid.output;
  EXPECT_EQ(valid.output, "");
}

TEST(Installer, RefusesUnclearArguments) {
  velmo::test::TempDir root;
  const fs::path installer = pack(root.path(), {{"program/velmo-chat", "#!/bin/sh\n"}});
  const std::vector<std::vector<std::string>> rows = {
      {"/UPDATE", "/MODE=standard"},
      {"/UPDATE", "/D=" + (root / "x").string()},
      {"/UPDATE", "/MODE=klein", "/D=" + (root / "x").string()},
      {"/UPDATE", "/MODE=standard", "/D=relativ/VelmoChat"},
      {"/PREFIX=" + (root / "x").string(), "/S"},
      {"/WAIT=bald"},
  };
  for (const auto& arguments : rows) {
    SCOPED_TRACE(arguments.back());
    const Finished result = run(installer, arguments, root / "output.txt");
    EXPECT_EQ(result.exit_code, 2) << result.output;
    EXPECT_EQ(names_in(root.path()), (std::vector<std::string>{"VelmoChat_Duzovu_9.0.0-x86_64.run", "output.txt",
                                                               "pack-output.txt", "payload-sources"}));
  }
}

}  // namespace
}  // namespace velmo::installer::test
