// The simulated screen handset's panel: pages from the framework decoded into pictures, shown as
// a PNG and as text art.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Png.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/vd40800/VD40800Command.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

using handsets::Kite2v2Handset;

namespace {

// Sends pages to a simulated handset through a command object and compares what the panel shows
// with the bytes sent. A transfer of 918 bytes is nine pages of 102 columns, each byte eight rows
// with bit 0 on top. The first six columns and the ninth page lie outside the 96 by 64 picture.
// The handset is plugged in before its device refs are read, as the command is made from them.
class Kite2v2Panel : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    handset.plugIn();
    const auto refs = handset.hidRefs();
    command = vd40800::VD40800Command::initWithDeviceRef(refs[0], refs[1]);
    // A fatal failure here keeps gtest from running the test body, which uses command unchecked.
    ASSERT_TRUE(command);
  }
  std::shared_ptr<sim::SimAudioHost> host;
  Kite2v2Handset handset{0x14200000};
  std::unique_ptr<vd40800::VD40800Command> command;
};

}  // namespace

TEST_F(Kite2v2Panel, DecodesEachPageAndCountsBitsThePanelCannotShow) {
  std::vector<uint8_t> page(918, 0);
  page[6] = 0x01;           // top-left pixel
  // 815 = 7 * 102 + 101: eighth page, column 101 - 6 = 95, and bit 7 gives row 7 * 8 + 7 = 63.
  page[815] = 0x80;         // bottom-right pixel
  page[102 + 6 + 10] = 0x04;  // column 10, row 10
  page[3] = 0x01;           // hidden column
  page[900] = 0xFF;         // last page: eight hidden rows
  ASSERT_TRUE(command->lcmDisplay(page.data(), 918, 0, 0, 102, 0));

  ASSERT_EQ(handset.pagesShown(), 1);
  const graphics::Image picture = handset.picture();
  ASSERT_EQ(picture.width(), 96);
  ASSERT_EQ(picture.height(), 64);
  EXPECT_EQ(picture.darkPixelCount(), 3);
  EXPECT_TRUE(picture.isDark(0, 0));
  EXPECT_TRUE(picture.isDark(95, 63));
  EXPECT_TRUE(picture.isDark(10, 10));
  // One bit from the hidden column and eight from the byte at 900, which lies past 8 * 102 = 816.
  EXPECT_EQ(handset.strayBits(), 9);
  EXPECT_EQ(handset.displayTransfers(), (std::vector<handsets::VD40800Handset::DisplayTransfer>{{0, 0, 102, 0, 918}}));

  // A second page replaces the picture; both are kept in order.
  std::vector<uint8_t> blank(918, 0);
  ASSERT_TRUE(command->lcmDisplay(blank.data(), 918, 0, 0, 102, 0));
  ASSERT_EQ(handset.pictures().size(), 2u);
  EXPECT_EQ(handset.pictures()[0].darkPixelCount(), 3);
  EXPECT_EQ(handset.picture().darkPixelCount(), 0);

  handset.unplug();
  EXPECT_TRUE(handset.pictures().empty());
  EXPECT_EQ(handset.strayBits(), 0);
}

TEST_F(Kite2v2Panel, ShowsItsDisplayAsPngAndTextArt) {
  std::vector<uint8_t> page(918, 0);
  for (int column = 0; column < 96; ++column) page[6 + column] = 0x03;  // the two top rows dark
  ASSERT_TRUE(command->lcmDisplay(page.data(), 918, 0, 0, 102, 0));
  ASSERT_TRUE(command->setGPIO(Kite2v2Handset::kBacklightOutput, true));

  const auto png = std::filesystem::path(testing::TempDir()) / "kite2v2-display.png";
  ASSERT_EQ(handset.writeDisplayPng(png), 0);
  const auto read = graphics::readPng(png);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->samePixels(handset.picture()));

  const std::string art = handset.displayArt();
  EXPECT_NE(art.find("████"), std::string::npos);
  // Two pixel rows to a text line turn 64 rows into 32 lines; extra lines also pass.
  EXPECT_EQ(std::count(art.begin(), art.end(), '\n') >= 32, true);
  const auto state = handset.visibleState();
  EXPECT_NE(std::find(state.begin(), state.end(), "backlight on"), state.end());
}
