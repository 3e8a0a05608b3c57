// The start-up check of the web view: the real probe, which finds the library by
// its name where the dynamic loader looks, against a PackageKit service on a
// private session bus; the boxes are answered by the test.
#include "bootstrap/web_view_check.hpp"
#include "support/fake_package_kit.hpp"
#include "support/temp_dir.hpp"
#include "support/web_view_library.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace velmo::bootstrap {
namespace {

namespace fs = std::filesystem;

const std::string kLibrary(settings::kWebViewLibrary);
const std::string kHelpers(settings::kWebViewHelperFolder);

TEST(WebViewProbe, FindsTheLibraryByItsNameAndItsHelperPrograms) {
  test::TempDir dir;
  // The link lies in a folder without helper programs, so the row using it passes only if the
  // probe follows the link to the real file's folder.
  fs::create_symlink(test::real_web_view_library(), dir / "link.so");
  test::write_text(dir / "text.so", "kein ELF");
  struct Row {
    const char* name;
    std::string library, helpers;
    bool present;
  };
  // Both parts must hold: a loadable library and its helper folder. The fourth row carries a
  // well-known file name but gives a full path, so a library of that name elsewhere on the system
  // must not count.
  const std::vector<Row> rows = {
      {"the name the window program is linked against", kLibrary, kHelpers, true},
      {"a link: the helpers lie beside the real file", (dir / "link.so").string(), kHelpers, true},
      {"a name no library has", "libwebkit2gtk-0.0.so.9", kHelpers, false},
      {"a path with nothing there", (dir / "libwebkit2gtk-4.1.so.0").string(), kHelpers, false},
      {"the helper programs missing", kLibrary, "webkit2gtk-0.0", false},
      {"a file that is no library", (dir / "text.so").string(), kHelpers, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(web_view_present(row.library, row.helpers), row.present);
  }
  // A name the loader finds only through LD_LIBRARY_PATH.
  fs::create_symlink(test::real_web_view_library(), dir / "libwebkit-probe.so.0");
  // The temporary folder is not on the loader's search path yet, so the bare name must fail here.
  // This shows that the later success comes from the variable alone.
  EXPECT_FALSE(web_view_present("libwebkit-probe.so.0", kHelpers));
  const char* before = std::getenv("LD_LIBRARY_PATH");
  // Copied before the first setenv, because the pointer from getenv may become invalid once the
  // variable changes.
  const std::string kept = before ? before : "";
  ::setenv("LD_LIBRARY_PATH", ("/nirgends:" + dir.path().string()).c_str(), 1);
  // The probe must see a change made while the process runs, and must go on to the second folder
  // when the first one does not exist.
  EXPECT_TRUE(web_view_present("libwebkit-probe.so.0", kHelpers));
  if (before)
    ::setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
  else
    ::unsetenv("LD_LIBRARY_PATH");
}

struct Box {
  BoxKind kind;
  std::string text;
};

// The check as the launcher runs it, with the real probe and the real package
// service client. The library's path holds nothing until the service
// "installs" it (a link to the real library), and the user answers `yes`.
struct Scripted {
  test::MissingWebView missing;
  // Bound to a member of `missing`, which therefore has to be declared first.
  fs::path& library = missing.library;
  bool yes = true;
  int probes = 0;
  std::vector<Box> boxes;

  void install() { missing.install(); }
  // Leaves `check.install` at its default, so an installation goes through the real client to the
  // fake service, where the tests can count and inspect the calls. Boxes from `ask` and `tell`
  // land in one list, which keeps the order in which the user would see them.
  bool run() {
    RuntimeCheck check;
    check.web_view_present = [this] {
      ++probes;
      return web_view_present(library.string(), kHelpers);
    };
    check.ask = [this](const std::string& text) {
      boxes.push_back({BoxKind::question, text});
      return yes;
    };
    check.tell = [this](BoxKind kind, const std::string& text) { boxes.push_back({kind, text}); };
    return ensure_web_view_runtime(check);
  }
};

using WebViewCheckTest = test::PackageKitTest;

const std::string kQuestion =
    "Für VelmoChat wird die Komponente „WebKitGTK“ benötigt. Sie ist auf diesem PC nicht (mehr) installiert.\n\n"
    "Soll VelmoChat sie jetzt über die Paketverwaltung installieren? Das dauert meist unter einer Minute; das System "
    "fragt eventuell nach Administratorrechten. Danach startet VelmoChat automatisch.";
const std::string kDeclined =
    "VelmoChat kann ohne WebKitGTK nicht starten.\n\n"
    "Du kannst die Komponente auch über die Paketverwaltung installieren (Paket „libwebkit2gtk-4.1-0“).";

// With the library in place before the check starts, neither the user nor the package service may
// be bothered.
TEST_F(WebViewCheckTest, APresentWebViewAsksNothing) {
  Scripted s;
  s.install();
  EXPECT_TRUE(s.run());
  EXPECT_TRUE(s.boxes.empty());
  EXPECT_TRUE(service_->calls().empty());
}

TEST_F(WebViewCheckTest, YesInstallsTheWebViewPackagesAndProbesAgain) {
  Scripted s;
  // The link appears only when the service reports success, so the first probe fails and the
  // second one succeeds.
  service_->on_success([&] { s.install(); });
  EXPECT_TRUE(s.run());
  ASSERT_EQ(s.boxes.size(), 1u);
  EXPECT_EQ(s.boxes[0].kind, BoxKind::question);
  EXPECT_EQ(s.boxes[0].text, kQuestion);
  const auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "InstallPackageNames");
  EXPECT_EQ(calls[0].names, std::vector<std::string>{"libwebkit2gtk-4.1-0"});
  // One probe before the question and one after the installation: the service's success alone is
  // not taken as proof.
  EXPECT_EQ(s.probes, 2);
}

TEST_F(WebViewCheckTest, NoShowsTheDeclinedBoxAndInstallsNothing) {
  Scripted s;
  s.yes = false;
  EXPECT_FALSE(s.run());
  // The question is box 0 and the answer to the refusal is box 1.
  ASSERT_EQ(s.boxes.size(), 2u);
  EXPECT_EQ(s.boxes[1].kind, BoxKind::declined);
  EXPECT_EQ(s.boxes[1].text, kDeclined);
  EXPECT_TRUE(service_->calls().empty());
}

TEST_F(WebViewCheckTest, AnInstallationThatDidNotHelpShowsTheFailedBoxWithItsReason) {
  struct Row {
    const char* name;
    std::string error;  // empty: the call succeeds but the web view stays missing
    bool present;
    std::string reason;
  };
  // The service's own message shows up only in the first reason; a cancelled installation gets a
  // fixed sentence even though the same text is sent with it. The last row has no error at all,
  // and just the second probe reveals that the installation changed nothing.
  const std::vector<Row> rows = {
      {"the service fails", "org.freedesktop.PackageKit.Modify.Failed", true,
       "Die Paketverwaltung meldet einen Fehler (Keine Verbindung zum Paketarchiv)."},
      {"the user cancels", "org.freedesktop.PackageKit.Modify.Cancelled", true,
       "Die Installation wurde abgebrochen oder nicht erlaubt."},
      {"no service on the bus", "", false, "Die Paketverwaltung (PackageKit) ist auf diesem PC nicht erreichbar."},
      {"installed, still missing", "", true, "WebKitGTK wurde nicht gefunden."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The service object is shared by all rows, so the calls and answers of the previous row must
    // go before the next one is set up.
    service_->reset();
    service_->set_present(row.present);
    if (!row.error.empty()) service_->answer(row.error, "Keine Verbindung zum Paketarchiv");
    // A new object per row starts with no boxes, no probes and a library path that holds nothing.
    Scripted s;
    EXPECT_FALSE(s.run());
    ASSERT_EQ(s.boxes.size(), 2u);
    EXPECT_EQ(s.boxes[1].kind, BoxKind::failed);
    EXPECT_EQ(s.boxes[1].text, "WebKitGTK konnte nicht installiert werden.\n\n" + row.reason +
                                   "\n\nAlternativ die Pakete selbst über die Paketverwaltung installieren, zum "
                                   "Beispiel im Terminal:\nsudo apt install libwebkit2gtk-4.1-0");
    // A service missing from the bus cannot record a call; in the other rows there is exactly one,
    // so a failure is not retried.
    EXPECT_EQ(service_->calls().size(), row.present ? 1u : 0u);
    // The second probe runs even after a reported failure, which the next test relies on.
    EXPECT_EQ(s.probes, 2);
  }
}

// The second probe outweighs the service's error: if the web view is there afterwards, the program
// starts and no failure box appears.
TEST_F(WebViewCheckTest, AFailureReportThatLeftAWorkingWebViewStartsTheProgram) {
  service_->answer("org.freedesktop.PackageKit.Modify.Failed", "Nachbearbeitung fehlgeschlagen");
  Scripted s;
  RuntimeCheck check;
  check.web_view_present = [&] { return web_view_present(s.library.string(), kHelpers); };
  check.ask = [](const std::string&) { return true; };
  std::vector<Box> boxes;
  check.tell = [&](BoxKind kind, const std::string& text) { boxes.push_back({kind, text}); };
  // Replaces the default installer to fix the order: the real client first receives the error,
  // then the library appears, and the error is still handed back to the check.
  check.install = [&](const std::vector<std::string>& names) {
    const auto result = install_package_names(names);
    s.install();  // the packages arrived although the service reports an error
    return result;
  };
  EXPECT_TRUE(ensure_web_view_runtime(check));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(service_->calls().size(), 1u);
}

}  // namespace
}  // namespace velmo::bootstrap
