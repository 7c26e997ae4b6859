// The main window under the controller, on the display: its status line follows the controller,
// closing it hides it, reopening shows it. A picture of it is kept in the build folder.
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/wx.h>

#include <filesystem>

#include "console/MainWindow.h"
#include "tests/console/ControllerFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

// Lets the toolkit handle what is pending until the window is on the screen and painted.
void showOnScreen(wxWindow& window) {
  window.Show();
  for (int i = 0; i < 10000 && !window.IsShownOnScreen(); ++i) wxTheApp->Yield(true);
  window.Update();
  wxTheApp->Yield(true);
}

bool savePicture(wxWindow& window, const std::filesystem::path& path) {
  const wxRect r = window.GetScreenRect();
  wxBitmap picture(r.width, r.height);
  {
    wxScreenDC screen;
    wxMemoryDC memory(picture);
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  std::filesystem::create_directories(path.parent_path());
  return picture.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG);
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
  EXPECT_TRUE(savePicture(*frame, std::filesystem::path(KAVRO_SCREENSHOT_DIR) / "kite2-main-window.png"));

  frame->Close();
  EXPECT_FALSE(frame->IsShown()) << "kite.2 keeps running with its window hidden";
  EXPECT_FALSE(kite2->applicationShouldHandleReopen(false));
  EXPECT_TRUE(frame->IsShown());

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}
