// The main window under the controller, on the display: its status line follows the controller,
// closing it hides it, reopening shows it. A picture of it is kept in the build folder.
#include <wx/wx.h>

#include "console/MainWindow.h"
#include "tests/console/ControllerFixture.h"
#include "tests/support/screenshot/Screenshot.h"

using namespace kite2;
using namespace kite2::test;
using kavro::test::hasContent;
using kavro::test::screenshot;

namespace {

// Lets the toolkit handle what is pending until the window is on the screen and painted.
void showOnScreen(wxWindow& window) {
  window.Show();
  for (int i = 0; i < 10000 && !window.IsShownOnScreen(); ++i) wxTheApp->Yield(true);
  window.Update();
  wxTheApp->Yield(true);
}

class WindowTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "console_tests";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the window needs a display";
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
  }
  void TearDown() override {
    ControllerTest::TearDown();
    wxEntryCleanup();
  }
};

}  // namespace

TEST_F(WindowTest, TheStatusLineFollowsTheControllerAndClosingOnlyHides) {
  plug(0x1A200000);
  auto* frame = new MainWindow;
  SkypeController::Options options;
  options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
  auto kite2 = SkypeController::create(frame, std::move(options));
  frame->setController(kite2);
  kite2->awakeFromNib();
  showOnScreen(*frame);
  EXPECT_EQ(frame->statusText(), "Skype: Not connected");
  EXPECT_TRUE(hasContent(screenshot(*frame, "kite2-main-window")));

  frame->Close();
  EXPECT_FALSE(frame->IsShown()) << "kite.2 keeps running with its window hidden";
  EXPECT_FALSE(kite2->applicationShouldHandleReopen(false));
  EXPECT_TRUE(frame->IsShown());

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}
