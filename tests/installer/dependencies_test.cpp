// The installer offers what the program needs of the system before it installs:
// the same check and package service as the launcher, asked on the terminal.
#include "installer/dependencies.hpp"
#include "support/fake_package_kit.hpp"
#include "support/web_view_library.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velmo::installer {
namespace {

const std::string kHelpers(settings::kWebViewHelperFolder);
const std::string kQuestion =
    "Für VelmoChat wird die Komponente „WebKitGTK“ benötigt. Sie ist auf diesem PC nicht (mehr) installiert.\n\n"
    "Soll VelmoChat sie jetzt über die Paketverwaltung installieren? Das dauert meist unter einer Minute; das System "
    "fragt eventuell nach Administratorrechten. Danach startet VelmoChat automatisch.";

// The installer asks on the terminal (or leaves the asking to the package
// service when there is none) and installs the program whatever came of it.
TEST(InstallerDependencies, AreOfferedOnTheTerminalOrThroughThePackageService) {
  test::FakePackageKit service;
  struct Row {
    const char* name;
    std::optional<std::string> typed;  // nothing: no terminal
    bool service_installs;
    std::size_t calls;
    bool present;
    std::string last_line;
  };
  const std::string go_on = "VelmoChat wird trotzdem installiert; beim Start fragt es erneut nach WebKitGTK.";
  const std::vector<Row> rows = {
      {"yes on the terminal", std::string("j"), true, 1, true, ""},
      {"no on the terminal", std::string("n"), true, 0, false, go_on},
      {"an empty line means no", std::string(""), true, 0, false, go_on},
      {"no terminal: the service asks", std::nullopt, true, 1, true, ""},
      {"the service does not bring it", std::string(" J"), false, 1, false, go_on},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    service.reset();
    test::MissingWebView missing;
    if (row.service_installs) service.on_success([&] { missing.install(); });
    std::vector<std::string> said, asked;
    DependencyDialog dialog;
    dialog.web_view_present = [&] { return bootstrap::web_view_present(missing.library.string(), kHelpers); };
    dialog.answer = [&](const std::string& question) {
      asked.push_back(question);
      return row.typed;
    };
    dialog.say = [&](const std::string& line) { said.push_back(line); };
    EXPECT_EQ(offer_dependencies(dialog), row.present);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], kQuestion + "\n[j/N] ");
    EXPECT_EQ(service.calls().size(), row.calls);
    EXPECT_EQ(said.empty() ? "" : said.back(), row.last_line);
  }
}

}  // namespace
}  // namespace velmo::installer
