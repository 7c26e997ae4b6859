#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/graphics/Png.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/HIDQueue.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "tests/support/TestEnvironment.h"

// fontconfig loses a few bytes while it parses its configuration files (the handset model draws
// its characters with a font); the leak checker of the sanitizer build looks past them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using namespace displayhandset;
using foundation::Clock;

namespace {

// The host's side, bare: output reports written whole, answers taken from the input queue.
class Host : public testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual();
    handset = DisplayHandset::plug();
    hid = iokit::HIDDeviceInterface::create(handset->device().service());
    ASSERT_EQ(hid->open(), iokit::kIOReturnSuccess);
    queue = hid->allocQueue();
    queue->create(0, 50);
    queue->addElement(kInputCookie);
    queue->start();
  }

  // Registers 0 to 9 as one output report.
  void send(std::array<uint8_t, 10> r) {
    std::vector<uint8_t> report{0, 0, r[0], 0xD0, 0, 0, 0, r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]};
    ASSERT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, report.data(), 16, {}), iokit::kIOReturnSuccess);
  }
  // The next answer's acknowledgement byte and echo; {0, 0} when none came.
  std::pair<uint8_t, uint8_t> answer() {
    iokit::HIDEvent event;
    if (queue->getNextEvent(event) != iokit::kIOReturnSuccess) return {0, 0};
    EXPECT_EQ(event.longValue.at(0), 'Z');
    return {event.longValue.at(6), event.longValue.at(7)};
  }

  std::unique_ptr<DisplayHandset> handset;
  std::shared_ptr<iokit::HIDDeviceInterface> hid;
  std::shared_ptr<iokit::HIDQueue> queue;
};

}  // namespace

TEST_F(Host, DrawsTextBitmapsAndClearsIntoItsDisplay) {
  // "Hi" at page 6 from column 8.
  send({0xB0, 6, 8, 2, 'H', 'i', 0xB0 ^ 6 ^ 8 ^ 2 ^ 'H' ^ 'i', 0, 0, 1});
  EXPECT_EQ(answer(), std::make_pair(uint8_t('['), uint8_t(0xB0)));
  DisplayModel display = handset->display();
  EXPECT_EQ(display.textLine(6), " Hi");
  bool inked = false;
  for (int row = 0; row < 16; ++row) {
    for (int column = 8; column < 16; ++column) inked = inked || display.image().isDark(column, row);
  }
  EXPECT_TRUE(inked) << "the character is drawn in the top line";

  // A bitmap cell at page 2, cell 1: its first column light at the top and bottom rows only.
  std::array<uint8_t, 16> cell{0x01, 0x80};
  uint8_t sum = (2 << 5) | 1;
  for (uint8_t b : cell) sum ^= b;
  send({(2 << 5) | 1, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], cell[6], cell[7], 0xD2});
  EXPECT_EQ(answer(), std::make_pair(uint8_t(0), uint8_t(0))) << "a head alone is not answered";
  send({cell[8], cell[9], cell[10], cell[11], cell[12], cell[13], cell[14], cell[15], sum, 0xA3});
  EXPECT_EQ(answer(), std::make_pair(uint8_t('['), uint8_t(0xA3)));
  display = handset->display();
  const int top = 32;  // pages 3 and 2
  EXPECT_FALSE(display.image().isDark(8, top));
  EXPECT_FALSE(display.image().isDark(8, top + 15));
  EXPECT_TRUE(display.image().isDark(8, top + 1));
  EXPECT_TRUE(display.image().isDark(9, top));

  send({0xF0, 6, 8, 8, 0xF0 ^ 6 ^ 8 ^ 8, 0, 0, 0, 0, 4});
  EXPECT_EQ(answer().first, '[');
  EXPECT_EQ(handset->display().textLine(6), "  i");
}

TEST_F(Host, RefusesBadChecksumsAndCountsIndexesOutOfSequence) {
  send({0x86, 1, 2, 3, 4, 5, 0x55, 0, 0, 1});  // wrong checksum
  EXPECT_EQ(answer(), std::make_pair(uint8_t('\\'), uint8_t(0x86)));
  EXPECT_EQ(handset->state().ringPattern[0], 0) << "a refused command changes nothing";
  send({0x86, 1, 2, 3, 4, 5, 0x86 ^ 1 ^ 2 ^ 3 ^ 4 ^ 5, 0, 0, 1});  // the same index again: a resend
  EXPECT_EQ(answer().first, '[');
  send({0x96, 0, 0, 0, 0, 0, 0, 0, 0, 5});  // skips 2 to 4: commands the host dropped, no fault
  send({0xFF, 1, 2, 3, 0, 0, 0, 0, 0, 6});  // a follow-on without its head
  EXPECT_EQ(answer().first, '[');
  EXPECT_EQ(answer().first, '\\');
  // A follow-on that does not continue its head's indexes.
  const uint8_t x = 0xB0 ^ 4 ^ 0 ^ 5 ^ 'A' ^ 'B' ^ 'C' ^ 'D' ^ 'E';
  send({0xB0, 4, 0, 5, 'A', 'B', 'C', 'D', 'E', 7});
  send({0xFF, x, 0, 0, 0, 0, 0, 0, 0, 9});
  EXPECT_EQ(answer().first, '[');
  auto counters = handset->counters();
  EXPECT_EQ(counters.checksumErrors, 1);
  EXPECT_EQ(counters.resends, 1);
  EXPECT_EQ(counters.indexErrors, 1);
  EXPECT_EQ(counters.strayReports, 1);
  EXPECT_EQ(handset->state().ringPattern[4], 5);
  EXPECT_TRUE(handset->state().ledOn);
}

TEST_F(Host, ShowsItselfAsPngAndTextArt) {
  send({0xB0, 4, 0, 3, 'A', 'B', 'C', 0xB0 ^ 4 ^ 0 ^ 3 ^ 'A' ^ 'B' ^ 'C', 0, 1});
  const auto path = kavro::test::TestEnvironment::home() / "display.png";
  ASSERT_EQ(handset->writePng(path), 0);
  auto read = graphics::readPng(path);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->samePixels(handset->display().image()));
  const std::string text = handset->describe();
  EXPECT_NE(text.find("LED off, buzzer off"), std::string::npos);
  EXPECT_NE(text.find("\n"), std::string::npos);
  EXPECT_GT(text.size(), 96u * 32u) << text;
}
