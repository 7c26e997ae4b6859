// The skinned controls on a plain parent window: what a label button, a toggle and a slider
// send their parent for the mouse input they get, what they show, and the labels and the
// display panel handing their mouse input on to the parent.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "recorder/app/recLCD.h"
#include "recorder/app/recLabelButton.h"
#include "recorder/app/recSlider.h"
#include "recorder/app/recStaticText.h"
#include "recorder/app/recToggleButton.h"
#include "tests/recorder/support/windowFixture.h"

namespace recorder {
namespace {

using test::mouse;

class skinnedControlsTest : public test::windowFixture {
 protected:
  void SetUp() override {
    windowFixture::SetUp();
    parent = new wxFrame(nullptr, wxID_ANY, "parent", wxDefaultPosition, {400, 300});
    parent->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
    parent->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      toggled.push_back(*static_cast<int*>(e.GetClientData()));
    });
    parent->Bind(wxEVT_SCROLL_LINEUP, [this](wxScrollEvent& e) { scrolled.push_back(e.GetPosition()); });
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_MOTION})
      parent->Bind(wxEventTypeTag<wxMouseEvent>(type),
                   [this](wxMouseEvent& e) { forwarded.push_back({e.GetEventType(), e.GetPosition()}); });
    parent->Show();
  }
  void TearDown() override {
    parent->Destroy();
    pump();
    windowFixture::TearDown();
  }
  // A picture of w x h in the test's folder.
  wxString picture(const std::string& name, int w, int h) {
    const std::string path = (home / (name + ".png")).string();
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 40, 90, 160);
    image.SaveFile(path, wxBITMAP_TYPE_PNG);
    return wxString::FromUTF8(path);
  }
  recLabelButton* button() {
    return new recLabelButton(parent, 14, {10, 10}, {99, 99}, picture("up", 40, 30), picture("over", 40, 30),
                              picture("down", 40, 30), picture("disabled", 40, 30));
  }
  // A slider of `width` pixels with a 10-pixel thumb.
  recSlider* slider(int width, int maximum, int value = 0) {
    return new recSlider(parent, 11, {10, 60}, wxDefaultSize, picture("thumb", 10, 16), picture("track", width, 6),
                         maximum, value, picture("thumbOff", 10, 16), picture("trackOff", width, 6));
  }

  wxFrame* parent = nullptr;
  std::vector<int> clicks, toggled, scrolled;
  std::vector<std::pair<wxEventType, wxPoint>> forwarded;
};

TEST_F(skinnedControlsTest, ALabelButtonClicksOncePerReleaseAndShowsItsState) {
  recLabelButton& b = *button();
  EXPECT_EQ(b.GetSize(), wxSize(40, 30)) << "sized by the up picture";
  test::press(b);
  EXPECT_EQ(b.getCurrentState(), kLabelMouseOver);
  pump();
  EXPECT_EQ(clicks, std::vector<int>{14});

  // Leaving with the left button held shows it up again; the release elsewhere clicks nothing.
  mouse(b, wxEVT_LEFT_DOWN, 2, 2, true);
  EXPECT_EQ(b.getCurrentState(), kLabelDown);
  mouse(b, wxEVT_LEAVE_WINDOW, 50, 2, true);
  EXPECT_EQ(b.getCurrentState(), kLabelUp);

  // A double click arrives as press, release, double click, release: three clicks.
  clicks.clear();
  mouse(b, wxEVT_ENTER_WINDOW, 2, 2);
  mouse(b, wxEVT_LEFT_DOWN, 2, 2, true);
  mouse(b, wxEVT_LEFT_UP, 2, 2);
  mouse(b, wxEVT_LEFT_DCLICK, 2, 2, true);
  mouse(b, wxEVT_LEFT_UP, 2, 2);
  pump();
  EXPECT_EQ(clicks.size(), 3u);

  // Disabled: no input, its picture, its text in the disabled colour, no click.
  clicks.clear();
  b.setText("3", {18, 15}, *wxLIGHT_GREY);
  b.setCurrentState(kLabelDisabled);
  EXPECT_FALSE(b.IsEnabled());
  test::press(b);
  mouse(b, wxEVT_LEFT_DCLICK, 2, 2, true);
  pump();
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(b.getCurrentState(), kLabelDisabled);
  b.setCurrentState(kLabelUp);
  EXPECT_TRUE(b.IsEnabled());
}

TEST_F(skinnedControlsTest, AToggleFlipsOnReleaseAndTellsTheParentAtOnce) {
  auto* t = new recToggleButton(parent, 8, {10, 10}, wxDefaultSize, picture("up", 20, 20), picture("over", 20, 20),
                                picture("down", 20, 20));
  test::press(*t);  // from mouse over it turns on
  EXPECT_EQ(toggled, std::vector<int>{kToggleDown}) << "handled before the release returned";
  mouse(*t, wxEVT_LEFT_DOWN, 2, 2, true);
  mouse(*t, wxEVT_LEFT_UP, 2, 2);
  EXPECT_EQ(toggled, (std::vector<int>{kToggleDown, kToggleUp}));
  mouse(*t, wxEVT_LEFT_UP, 2, 2);  // a release without a press on it
  EXPECT_EQ(toggled.size(), 2u);
  t->setCurrentState(kToggleDown);
  EXPECT_TRUE(t->IsEnabled());
}

TEST_F(skinnedControlsTest, ASliderMapsValuesToTheThumbAndPointerPlacesToValues) {
  recSlider& s = *slider(100, 100);
  EXPECT_EQ(s.GetSize(), wxSize(100, 16));
  s.setCurrentValue(50);
  EXPECT_EQ(s.getThumbPosition(), 50);
  s.setCurrentValue(150);
  EXPECT_EQ(s.getCurrentValue(), 100);
  EXPECT_EQ(s.getThumbPosition(), 95) << "at the right end";
  EXPECT_EQ(s.posToValue(50), 50);

  // Pressing left of the track gives 0; every step of a drag posts one event; past the end the maximum.
  mouse(s, wxEVT_LEFT_DOWN, 1, 5, true);
  mouse(s, wxEVT_MOTION, 50, 5, true);
  mouse(s, wxEVT_MOTION, 300, 5, true);
  mouse(s, wxEVT_LEFT_UP, 300, 5);
  mouse(s, wxEVT_MOTION, 20, 5, true);  // no longer dragging
  pump();
  EXPECT_EQ(scrolled, (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(s.getCurrentValue(), 100);

  // Disabled it takes no input.
  scrolled.clear();
  s.setCurrentState(kSliderDisabled);
  mouse(s, wxEVT_LEFT_DOWN, 30, 5, true);
  pump();
  EXPECT_TRUE(scrolled.empty());
}

TEST_F(skinnedControlsTest, ASliderWithAnEmptyRangeStaysAtZero) {
  // The time bar while a file shorter than a second plays.
  recSlider& s = *slider(330, 0);
  s.setCurrentValue(3);
  EXPECT_EQ(s.getCurrentValue(), 0);
  EXPECT_EQ(s.getThumbPosition(), 5);
  mouse(s, wxEVT_LEFT_DOWN, 200, 5, true);
  pump();
  EXPECT_EQ(scrolled, std::vector<int>{0});
  s.Refresh();
  s.Update();  // draws without dividing by zero
}

TEST_F(skinnedControlsTest, LabelsAndTheDisplayHandTheirMouseInputToTheParent) {
  auto* label = new recStaticText(parent, 7, {30, 75}, {150, 30});
  label->setText("Mic Auto Adjust", *wxNORMAL_FONT, *wxBLACK);
  EXPECT_EQ(label->GetSize(), wxSize(150, 30));
  auto* lcd = new recLCD(parent, 10, {183, 3}, {1, 1}, picture("screen", 340, 105), wxString());
  EXPECT_EQ(lcd->GetSize(), wxSize(340, 105));
  mouse(*label, wxEVT_LEFT_DOWN, 4, 6, true);
  mouse(*lcd, wxEVT_MOTION, 10, 20, true);
  pump();
  ASSERT_EQ(forwarded.size(), 2u);
  EXPECT_EQ(forwarded[0].second, wxPoint(34, 81));
  EXPECT_EQ(forwarded[1].second, wxPoint(193, 23));

  // The elapsed time grows past two hour digits; -1 keeps it.
  struct shown {
    int seconds;
    const char* text;
  };
  for (const shown& s : {shown{0, "00:00:00"}, {75, "00:01:15"}, {3725, "01:02:05"}, {360000, "100:00:00"}}) {
    lcd->setText("WAV", "44.1K", "N/A", "Stereo", "Recording", s.seconds);
    EXPECT_EQ(lcd->getSlotText(6), s.text);
  }
  lcd->setText("", "", "", "", "Pause", -1);
  EXPECT_EQ(lcd->getSlotText(5), "Pause");
  EXPECT_EQ(lcd->getSlotText(6), "100:00:00");
}

}  // namespace
}  // namespace recorder
