// The greeting box in the real window: the page's dialog sends through the core
// to a loopback HTTPS radio host, which takes the form, and the page says so.
#include "support/fake_site.hpp"
#include "support/test_ca.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

class GreetingWindowTest : public test::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    // The core's web client trusts the test authority through SSL_CERT_FILE.
    test::TestCa::instance();
    open_window([](Program& program) {
      test::write_text(program.dir / "config/VelmoPendix/config.json", R"({"directNick": "Lena"})");
    });
  }
};

TEST_F(GreetingWindowTest, AGreetingTypedInTheDialogReachesTheRadioHost) {
  test::FakeSite radio("server", settings::kWebPort);
  radio.set_raw("/gbentry.php",
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
                "Eintrag wurde übermittelt");

  // The page has started once it shows the saved nick.
  ASSERT_TRUE(
      spin_until([] { return call(view(), "return document.getElementById('displayNick').textContent") == "Lena"; }));
  ASSERT_EQ(call(view(),
                 "document.getElementById('btnOpenGrussbox').click();"
                 "await new Promise((r) => setTimeout(r, 150));"
                 "const name = document.getElementById('gbNameInput');"
                 "const text = document.getElementById('gbTextInput');"
                 "text.value = 'Bitte spielt Forever Young & grüßt alle im #garten!';"
                 "document.getElementById('btnSubmitGruss').click();"
                 "return name.value"),
            "Lena");
  ASSERT_TRUE(spin_until([] {
    return call(view(), "return document.getElementById('gbFeedback').textContent").find("erfolgreich") !=
           std::string::npos;
  })) << call(view(), "return document.getElementById('gbFeedback').textContent");

  // The page's own polling of the radio status reaches the same host; the
  // greeting is the one POST among its requests.
  std::string request;
  for (const auto& r : radio.requests())
    if (r.rfind("POST ", 0) == 0) request = r;
  EXPECT_EQ(request.rfind("POST /gbentry.php ", 0), 0u) << request;
  // Name and text arrive form-encoded: the ampersand and the umlaut cannot end a field.
  EXPECT_NE(request.find("gbname=Lena&gbtext=Bitte+spielt+Forever+Young+%26+gr%C3%BC%C3%9Ft+alle+im+%23garten%21"),
            std::string::npos)
      << request;
  // The dialog closes by itself after showing its success.
  EXPECT_TRUE(spin_until(
      [] { return call(view(), "return String(document.getElementById('grussboxModal').open)") == "false"; }));
}

}  // namespace
}  // namespace velmo::shell
