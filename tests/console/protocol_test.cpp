/*
 * Drives the host's command sender and poller against a simulated handset and checks the exact
 * reports written, their timing and the key codes delivered back. Most tests start the connection,
 * queue commands through `command`, wait for a number of reports, let things settle, and then
 * compare what `handset` received and counted. Start-up writes two firmware queries, so expected
 * positions and totals include them: a test's first command sits at position 2 and carries index
 * 3. Faults set on the handset, some limited by a count, provoke resends, dropped groups and
 * ignored keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tests/console/ProtocolFixture.h"

// fontconfig loses a few bytes while it parses its configuration files (the handset model draws
// its characters with a font); the leak checker of the sanitizer build looks past them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using namespace kite2;
using namespace kite2::test;
using displayhandset::Fault;
using foundation::Clock;

namespace {

// The alternation follows the position among all reports written, not the command: position 0, the
// first firmware query, carries 0xD0 and position 1 carries 0xDF. A test must therefore know a
// report's absolute position to predict this byte.
constexpr uint8_t kGpioLow = 0xD0, kGpioHigh = 0xDF;

// The GPIO byte alternates over every report the sender writes.
uint8_t gpioAt(size_t position) { return position % 2 ? kGpioHigh : kGpioLow; }

}  // namespace

// The whole byte image is compared, so the alternating GPIO byte and the indexes 1 and 2 in
// register 9 are pinned along with the codes 0x90 and 0x91. The two answers together produce a
// single firmware notice, not one each.
TEST_F(ProtocolTest, TheFirstReportsAskForTheFirmwareVersion) {
  start();
  auto reports = handset->receivedReports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0], wire(0x90, kGpioLow, {0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(reports[1], wire(0x91, kGpioHigh, {0, 0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(command->fwVersion(), "1.2.3.4");  // code 12, 34
  EXPECT_EQ(keys(), std::vector<uint16_t>{HIDCommand::kFirmwareNotice});
}

// The lengths sit on either side of the report boundaries. A head holds five stream bytes and a
// follow-on eight, and the checksum needs one of them: 4 characters make 5 bytes and fit one
// report, 5 spill into a second, 12 make 13 and fill two, 13 need a third, and 20 make 21 and fill
// three exactly.
TEST_F(ProtocolTest, TextGroupsCarryExactRegistersChecksumsAndIndexes) {
  start();
  const std::string text = "ABCDEFGHIJKLMNOPQRST";
  struct Case {
    int count;
    uint8_t page;
    size_t reports;
  };
  for (const Case c : {Case{4, 6, 1}, Case{5, 4, 2}, Case{12, 2, 2}, Case{13, 0, 3}, Case{20, 4, 3}}) {
    // Taken before the command is queued, because it is also the absolute position of the group's
    // first report, from which the GPIO byte and the index are worked out below.
    const size_t before = handset->receivedReports().size();
    command->sendASCIICommand(reinterpret_cast<const uint8_t*>(text.data()), c.count, c.page, 0, false);
    ASSERT_TRUE(waitForReports(before + c.reports)) << c.count;
    // The wait above ends as soon as enough reports are there. Settling first gives a surplus
    // report, such as an unwanted resend, time to show up before the exact count is checked.
    settle();
    auto reports = handset->receivedReports();
    ASSERT_EQ(reports.size(), before + c.reports) << c.count << " characters";
    // The checksum is the XOR of the command code, registers 1 to 3 (page, zero, character count)
    // and then each character. The follow-on's own 0xFF code takes no part in it.
    uint8_t sum = 0xB0 ^ c.page ^ 0 ^ c.count;
    for (int i = 0; i < c.count; ++i) sum ^= text[i];
    // Characters and checksum, in register order across the group.
    std::vector<uint8_t> stream;
    for (size_t i = before; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i][3], gpioAt(i));
      // Indexes run from 1 to 15 and wrap without a 0: position 14 carries 15 and position 15
      // carries 1 again. This holds here because nothing is resent, as a resend would repeat an
      // index.
      EXPECT_EQ(reg(reports[i], 9), (i % 15) + 1) << "index of report " << i;
      EXPECT_EQ(reg(reports[i], 0), i == before ? 0xB0 : 0xFF);
      // A head's registers 1 to 3 hold page, zero and count, so its characters start at register
      // 4; a follow-on's start at register 1. Register 9 is the index in both and stays out of the
      // stream.
      for (int n = i == before ? 4 : 1; n <= 8; ++n) stream.push_back(reg(reports[i], n));
    }
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + c.count), text.substr(0, c.count));
    EXPECT_EQ(stream[c.count], sum) << "the checksum follows the last character";
    // What is left of the last report must be zero. With 4, 12 or 20 characters the checksum takes
    // the last place, so the range is empty and the check holds trivially.
    EXPECT_TRUE(std::all_of(stream.begin() + c.count + 1, stream.end(), [](uint8_t b) { return b == 0; }));
    // Only the first 12 characters are compared with the display line, so for 13 and 20 characters
    // the rest is checked on the wire alone.
    EXPECT_EQ(handset->display().textLine(c.page), text.substr(0, std::min(c.count, 12)));
  }
  // Five characters: the follow-on holds the checksum alone.
  auto reports = handset->receivedReports();
  // Positions 0 and 1 are the queries and 2 is the four-character text, so the five-character head
  // is at 3 with index 4, and its follow-on at 4 with index 5.
  const size_t at = 3;  // after the two queries and the four-character text
  const uint8_t x = 0xB0 ^ 4 ^ 0 ^ 5 ^ 'A' ^ 'B' ^ 'C' ^ 'D' ^ 'E';
  EXPECT_EQ(reports[at], wire(0xB0, gpioAt(at), {4, 0, 5, 'A', 'B', 'C', 'D', 'E', 4}));
  EXPECT_EQ(reports[at + 1], wire(0xFF, gpioAt(at + 1), {x, 0, 0, 0, 0, 0, 0, 0, 5}));
  auto counters = handset->counters();
  EXPECT_EQ(counters.checksumErrors, 0);
  EXPECT_EQ(counters.indexErrors, 0);
  EXPECT_EQ(counters.resends, 0);
}

// Seven one-report commands follow the two queries, which makes nine reports. Each checksum sits
// right after the last data register: the volume level 6 travels as 0xB6, and 0xB2 ^ 0xB6 gives
// the 0x04 behind it. In the large digits, '7' is sent as 7 and '#' as 11, and the last argument
// changes the code from 0xB1 to 0xC1.
TEST_F(ProtocolTest, SingleReportCommandsAndTheHandsetState) {
  start();
  command->sendVolumeCommand(6);
  command->sendBuzzerDataCommand(1, 2, 3, 4, 0x10);
  command->sendClearCommand(3, 16, 24);
  command->sendBigAsciiCommand('7', 1, 2, false);
  command->sendBigAsciiCommand('#', 0, 0, true);
  command->sendGeneralCommand(0x96, 0, 0);
  command->sendGeneralCommand(0x9A, 0, 0);
  ASSERT_TRUE(waitForReports(9));
  settle();
  auto r = handset->receivedReports();
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[2], wire(0xB2, gpioAt(2), {0xB6, 0x04, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(r[3], wire(0x86, gpioAt(3), {1, 2, 3, 4, 0x10, 0x86 ^ 1 ^ 2 ^ 3 ^ 4 ^ 0x10, 0, 0, 4}));
  EXPECT_EQ(r[4], wire(0xF0, gpioAt(4), {3, 16, 24, 0xF0 ^ 3 ^ 16 ^ 24, 0, 0, 0, 0, 5}));
  EXPECT_EQ(r[5], wire(0xB1, gpioAt(5), {4, 24, 7, 0xB1 ^ 4 ^ 24 ^ 7, 0, 0, 0, 0, 6}));
  EXPECT_EQ(r[6], wire(0xC1, gpioAt(6), {7, 0, 11, 0xC1 ^ 7 ^ 0 ^ 11, 0, 0, 0, 0, 7}));
  auto state = handset->state();
  EXPECT_EQ(state.volumeLevel, 6);
  EXPECT_EQ(state.ringPattern, (std::array<uint8_t, 5>{1, 2, 3, 4, 0x10}));
  EXPECT_TRUE(state.ledOn);
  EXPECT_TRUE(state.buzzerOn);
  EXPECT_EQ(handset->display().bigDigit(1, 2), '7');
  EXPECT_EQ(handset->display().bigDigit(0, 0), '#');
  EXPECT_EQ(handset->counters().checksumErrors, 0);
  // While a ring command is the last one sent, every new microcontroller report is announced:
  // its acknowledgement, then the key report.
  handset->pressKey(0x20);
  // Keys arrive with their code in the high byte, so 0x20 is delivered as 0x2000. The four entries
  // are the firmware notice from the start, two ring notices and the key itself.
  ASSERT_TRUE(waitFor([&] { return keys().size() >= 4; }));
  EXPECT_EQ(keys(), (std::vector<uint16_t>{HIDCommand::kFirmwareNotice, HIDCommand::kRingNotice,
                                           HIDCommand::kRingNotice, 0x2000}));
}

// Thirteen one-report commands after the two queries use up indexes 1 to 15, so the bitmap begins
// exactly at the wrap. Its 32 bytes go as two groups of 16, each a head and a follow-on, which
// brings the total to 19 reports.
TEST_F(ProtocolTest, IndexesRunOneToFifteenAndBitmapsCarryTheirNibbles) {
  start();
  for (int i = 0; i < 13; ++i) command->sendGeneralCommand(0x95, 0, 0);
  std::vector<uint8_t> picture(32);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  command->sendBitmapCommand(picture.data(), 32, 2, 3);
  ASSERT_TRUE(waitForReports(19));
  settle();
  auto r = handset->receivedReports();
  ASSERT_EQ(r.size(), 19u);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(reg(r[i], 9), i + 1);
  // In a bitmap report register 9 is shared: the low nibble is the index and the high nibble is
  // 0xD on a head and 0xA on a follow-on. The four reports therefore read 0xD1, 0xA2, 0xD3 and
  // 0xA4.
  EXPECT_EQ(reg(r[15], 9), 0xD1) << "after 15 comes 1, never 0";
  EXPECT_EQ(reg(r[16], 9), 0xA2);
  EXPECT_EQ(reg(r[17], 9), 0xD3);
  EXPECT_EQ(reg(r[18], 9), 0xA4);
  // A bitmap head has no separate command code. Register 0 packs the third argument into the top
  // three bits and the position into the low five: 2 and 3 give 0x43, and the next 16 bytes go to
  // position 4 as 0x44.
  EXPECT_EQ(reg(r[15], 0), (2 << 5) | 3);
  EXPECT_EQ(reg(r[17], 0), (2 << 5) | 4);
  uint8_t first = (2 << 5) | 3;
  for (int i = 0; i < 16; ++i) first ^= picture[i];
  // Each group has its own checksum, over its register 0 byte and its 16 picture bytes, in
  // register 8 of the follow-on. The head carries the first eight picture bytes in registers 1 to
  // 8.
  EXPECT_EQ(reg(r[16], 8), first);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(reg(r[17], n + 1), picture[16 + n]);
  auto counters = handset->counters();
  EXPECT_EQ(counters.checksumErrors, 0);
  EXPECT_EQ(counters.indexErrors, 0);
}

// Seven reports are two queries, the text's head and follow-on, the same two again, and the 0x96
// command. The comparison includes register 9, so a resent group keeps its old indexes instead of
// taking new ones.
TEST_F(ProtocolTest, ARejectedGroupGoesAgainAtOnce) {
  start();
  handset->setFault(Fault::Reject, 1);
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("HELLO"), 5, 4, 0, false);
  command->sendGeneralCommand(0x96, 0, 0);
  ASSERT_TRUE(waitForReports(7));
  settle();
  auto r = handset->receivedReports();
  ASSERT_EQ(r.size(), 7u);
  for (int n = 0; n <= 9; ++n) {
    EXPECT_EQ(reg(r[4], n), reg(r[2], n)) << "the whole group again, head first";
    EXPECT_EQ(reg(r[5], n), reg(r[3], n));
  }
  EXPECT_EQ(reg(r[6], 0), 0x96);
  auto sent = handset->device().outputReports();
  // The resend starts 9 ms after the rejected follow-on. A group without any answer would hold the
  // sender for 24.5 ms, so this gap shows that the rejection itself triggered it.
  EXPECT_EQ(sent[4].time - sent[3].time, std::chrono::milliseconds(9)) << "no waiting out the time-out";
  EXPECT_EQ(handset->counters().resends, 1);
  EXPECT_EQ(handset->display().textLine(4), "HELLO");
}

TEST_F(ProtocolTest, AnUnansweredGroupIsSentSixTimesBeforeTheNextGoes) {
  struct Case {
    Fault fault;
    const char* name;
  };
  for (const Case c : {Case{Fault::Silent, "silent"}, Case{Fault::NotFromController, "not from the controller"}}) {
    handset.reset();
    command.reset();
    // Each case needs a fresh handset and command, because the positions below count from the two
    // start-up queries. The framework ran SetUp only once before the body, so it is called again
    // by hand.
    SetUp();
    start();
    // Set without a count, the fault stays on for all six sends; a count of 1 would let the first
    // resend be answered.
    handset->setFault(c.fault);
    command->sendGeneralCommand(0x9F, 0, 0);
    command->sendGeneralCommand(0x96, 0, 0);
    ASSERT_TRUE(waitForReports(9)) << c.name;
    auto sent = handset->device().outputReports();
    for (size_t i = 2; i < 8; ++i) EXPECT_EQ(sent[i].data[2], 0x9F) << c.name;
    EXPECT_EQ(sent[8].data[2], 0x96) << c.name;
    // Each send: 9 ms after the report, then 31 looks of 0.5 ms.
    EXPECT_EQ(sent[3].time - sent[2].time, std::chrono::microseconds(9000 + 15500)) << c.name;
  }
}

TEST_F(ProtocolTest, ALateAcknowledgementCountsOnlyWithinTheWait) {
  start();
  struct Case {
    int delayMs;
    size_t sends;
  };
  // One send waits 9 ms plus 31 looks of 0.5 ms, 24.5 ms in all. An answer delayed by 10 ms falls
  // inside that and one send is enough; one delayed by 30 ms misses it and the command goes a
  // second time.
  for (const Case c : {Case{10, 1}, Case{30, 2}}) {
    const size_t before = handset->receivedReports().size();
    handset->setFault(Fault::Late, 1, std::chrono::milliseconds(c.delayMs));
    command->sendGeneralCommand(0x96, 0, 0);
    ASSERT_TRUE(waitForReports(before + c.sends));
    settle();
    EXPECT_EQ(handset->receivedReports().size(), before + c.sends) << c.delayMs << " ms";
  }
}

TEST_F(ProtocolTest, KeysArriveOnceEachAndARepeatedCounterDeliversNothing) {
  start();
  handset->pressKey(0xB3);
  ASSERT_TRUE(waitFor([&] { return keys().size() == 2; }));
  // The presses of 0xB5 and 0xB6 are expected to deliver nothing, so there is nothing to wait for.
  // The later 0xB7, sent without a fault, marks the end: once it is in, the exact list shows that
  // neither came before it.
  handset->setFault(Fault::RepeatCounter);
  handset->pressKey(0xB5);
  handset->setFault(Fault::NotFromController);
  handset->pressKey(0xB6);
  handset->setFault(Fault::None);
  handset->pressKey(0xB7);
  ASSERT_TRUE(waitFor([&] { return keys().size() >= 3; }));
  settle();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{HIDCommand::kFirmwareNotice, 0xB300, 0xB700}));
}

TEST_F(ProtocolTest, AnIdlePollerReadsAReportAtItsNextLook) {
  // The poller looks every 2 ms, 0.2 ms later after a look that read a report; a report that
  // arrives in between waits for the next look, however long the poller has been idle.
  std::mutex lock;
  std::vector<std::pair<uint16_t, Clock::time_point>> read;
  // The connection is started with a callback of the test's own, since the time of each delivery
  // is needed as well as the key. The callback and the test body both reach the list, hence the
  // mutex around each access.
  ASSERT_TRUE(command->start([&](const std::any&, uint16_t key) {
    std::lock_guard guard(lock);
    read.emplace_back(key, Clock::now());
  }));
  // The firmware answers are reports too and would shift the poller's looks, so they must be over
  // before the first timed key.
  ASSERT_TRUE(waitFor([&] { return command->fwVersion().has_value(); }));
  settle();
  auto readAt = [&](uint16_t key) -> std::optional<Clock::time_point> {
    std::lock_guard guard(lock);
    for (const auto& [k, at] : read)
      if (k == key) return at;
    return std::nullopt;
  };
  handset->pressKey(0xB1);
  ASSERT_TRUE(waitFor([&] { return readAt(0xB100).has_value(); }));
  const Clock::time_point first = *readAt(0xB100);

  struct Case {
    uint16_t key;
    Clock::duration pressedAfter;  // the previous key's look
    Clock::duration readAfter;
  };
  // Times are counted from the look that read the previous key. The next looks fall at 2.2 ms,
  // then 4.2, 6.2 and so on: a press at 10.9 ms is read at 12.2, one at 100.5 at 102.2, and one at
  // 1.0 at 2.2.
  Clock::time_point previous = first;
  for (const Case c : {Case{0xB200, std::chrono::microseconds(10900), std::chrono::microseconds(12200)},
                       Case{0xB300, std::chrono::microseconds(100500), std::chrono::microseconds(102200)},
                       Case{0xB400, std::chrono::microseconds(1000), std::chrono::microseconds(2200)}}) {
    // Sleeping on the same Clock that stamps the deliveries is what allows the exact comparison
    // below.
    Clock::sleepUntil(previous + c.pressedAfter);
    handset->pressKey(c.key >> 8);
    ASSERT_TRUE(waitFor([&] { return readAt(c.key).has_value(); }));
    EXPECT_EQ(*readAt(c.key) - previous, c.readAfter) << std::hex << c.key;
    previous = *readAt(c.key);
  }
}

TEST_F(ProtocolTest, StopEndsBothThreadsBeforeTheDeviceCloses) {
  start();
  for (int i = 0; i < 20; ++i) command->sendGeneralCommand(0x95, 0, 0);
  // Stopped without waiting for the twenty commands to go out, so commands still queued are
  // discarded, not sent first.
  command->stop();
  EXPECT_FALSE(command->threadsRunning());
  EXPECT_EQ(handset->device().openClients(), 0);
  EXPECT_EQ(command->queuedCommandCount(), 0u);
  const size_t sent = handset->receivedReports().size();
  settle();
  EXPECT_EQ(handset->receivedReports().size(), sent);
}

TEST_F(ProtocolTest, ClearingForANewScreenKeepsOtherCommands) {
  // Not started: the queue only fills.
  command->sendVolumeCommand(3);
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("ABCDE"), 5, 4, 0, false);
  command->sendBuzzerDataCommand(1, 2, 3, 4, 5);
  const std::vector<uint8_t> cell(16, 0xFF);
  command->sendBitmapCommand(cell.data(), 16, 2, 0);
  command->sendClearCommand(0, 0, 96);
  command->sendBigAsciiCommand('1', 0, 0, false);
  command->sendGeneralCommand(0x96, 0, 0);
  // The queue counts reports, not calls: volume 1, text 2, ring pattern 1, bitmap 2, clear 1,
  // large digit 1 and general command 1 make nine.
  EXPECT_EQ(command->queuedCommandCount(), 9u);
  command->clearHidCmd();
  // Text, bitmap, clear and large digit account for six of the nine; the volume, ring pattern and
  // general command are the three that stay.
  EXPECT_EQ(command->queuedCommandCount(), 3u);
}

TEST_F(ProtocolTest, AGroupClearedInFlightTakesNoNewerCommandWithIt) {
  start();
  handset->setFault(Fault::Silent, 1);
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("OLDER"), 5, 4, 0, false);
  ASSERT_TRUE(waitForReports(4));  // the sender now waits for an acknowledgement that never comes
  command->clearHidCmd();
  command->sendGeneralCommand(0x96, 0, 0);
  // The new text has three characters and fits one report. Together with the single head of the
  // older text that makes two reports with code 0xB0; a third would mean the cleared group had
  // been resent.
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("NEW"), 3, 2, 0, false);
  // The new text is queued last, so its appearance on the display shows that the sender got past
  // the cleared group and the 0x96 command.
  ASSERT_TRUE(waitFor([&] { return handset->display().textLine(2) == "NEW"; }));
  settle();
  auto r = handset->receivedReports();
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const Report& x) { return reg(x, 0) == 0x96; }), 1);
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const Report& x) { return reg(x, 0) == 0xB0; }), 2)
      << "the cleared group is not sent again";
  EXPECT_TRUE(handset->state().ledOn);
  EXPECT_EQ(command->queuedCommandCount(), 0u);
}

TEST_F(ProtocolTest, AWaitForTheEmptyQueueEndsWhenTheLastGroupLeavesOrAtItsDeadline) {
  start();
  // Acknowledged: the wait ends as the group leaves the queue, long before its deadline.
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("HELLO"), 5, 4, 0, false);
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  EXPECT_TRUE(command->waitUntilQueueEmpty(deadline));
  EXPECT_LT(Clock::now(), deadline);
  EXPECT_EQ(command->queuedCommandCount(), 0u);
  EXPECT_EQ(handset->display().textLine(4), "HELLO");

  // Never acknowledged: the queue is still full at the deadline, and empties once the group is
  // dropped after its resends.
  handset->setFault(Fault::Silent);
  command->sendGeneralCommand(0x96, 0, 0);
  // Six unanswered sends take about 6 × 24.5 = 147 ms, so a deadline at 50 ms falls in the middle
  // of them, while the extra second given below is ample for the group to be dropped.
  const auto soon = Clock::now() + std::chrono::milliseconds(50);
  EXPECT_FALSE(command->waitUntilQueueEmpty(soon));
  EXPECT_EQ(Clock::now(), soon);
  EXPECT_EQ(command->queuedCommandCount(), 1u);
  EXPECT_TRUE(command->waitUntilQueueEmpty(soon + std::chrono::seconds(1)));
  EXPECT_EQ(handset->counters().groups, 2 + 1 + 6) << "the firmware queries, the text and six sends of the dropped group";
}

// An item has registers 0 to 9, with the command code in register 0. Numbers outside that range do
// no harm: a write is ignored and a read hands the number back.
TEST(HIDCommandItemTest, RegistersByNumber) {
  HIDCommandItem item = HIDCommandItem::initWithCmd(0xB0);
  EXPECT_EQ(item.getRegbyIndex(0), 0xB0);
  item.setRegbyIndex(9, 7);
  item.setRegbyIndex(10, 1);  // ignored
  EXPECT_EQ(item.getRegbyIndex(9), 7);
  EXPECT_EQ(item.getRegbyIndex(12), 12) << "a number above 9 reads as itself";
  item.setComboCount(2);
  EXPECT_EQ(item.getComboCount(), 2);
}

// The poller classifies each answer by the command it echoes: some commands count as accepted
// whatever the answer says, display commands take the answer as it came, a bitmap's answer
// counts only with the index the sender waits for, anything else only when it is "[" or "\".
TEST_F(ProtocolTest, AcknowledgementsAreClassifiedByWhatTheyAnswer) {
  start();
  const std::vector<uint8_t> cell(16, 0x3C);
  // Builds the action for a text of n characters. The count is captured by value because the
  // returned function runs after this call has ended.
  const auto text = [&](int n) {
    return [this, n] { command->sendASCIICommand(reinterpret_cast<const uint8_t*>("ABCDE"), n, 4, 0, false); };
  };
  const auto general = [&](uint8_t code) { return [this, code] { command->sendGeneralCommand(code, 0, 0); }; };
  struct Case {
    const char* name;
    Fault fault;
    std::function<void()> issue;
    size_t reports;  // written for the group, resends included
  };
  // The fault hits one answer only, so the report count tells how it was taken: the group's own
  // size means accepted, twice that means sent again. The texts of 4 and 5 characters differ
  // because the second ends in a follow-on with code 0xFF instead of 0xB0.
  const std::vector<Case> cases{
      {"\\ on a buzzer-off", Fault::Reject, general(0x9F), 1},
      {"\\ on a volume", Fault::Reject, [this] { command->sendVolumeCommand(3); }, 1},
      {"\\ on a one-report text", Fault::Reject, text(4), 1},
      {"\\ on a large digit", Fault::Reject, [this] { command->sendBigAsciiCommand('5', 0, 0, false); }, 1},
      {"\\ on an LED command", Fault::Reject, general(0x96), 2},
      {"\\ on a text with a follow-on", Fault::Reject, text(5), 4},
      {"\\ on a clear", Fault::Reject, [this] { command->sendClearCommand(2, 0, 8); }, 2},
      {"\\ on a bitmap", Fault::Reject, [&] { command->sendBitmapCommand(cell.data(), 16, 2, 0); }, 4},
      {"a bitmap answered with another index", Fault::WrongIndex,
       [&] { command->sendBitmapCommand(cell.data(), 16, 2, 0); }, 4},
      {"no acknowledgement byte on an LED command", Fault::NotAnAcknowledgement, general(0x96), 2},
      {"no acknowledgement byte on a clear", Fault::NotAnAcknowledgement, [this] { command->sendClearCommand(2, 0, 8); }, 2},
      {"no acknowledgement byte on a buzzer-off", Fault::NotAnAcknowledgement, general(0x9F), 1},
      {"a bitmap accepted", Fault::None, [&] { command->sendBitmapCommand(cell.data(), 16, 2, 0); }, 2},
  };
  for (const Case& c : cases) {
    const size_t before = handset->receivedReports().size();
    handset->setFault(c.fault, 1);
    c.issue();
    command->sendGeneralCommand(0x95, 0, 0);  // a marker behind the group
    ASSERT_TRUE(waitFor([&] {
      auto r = handset->receivedReports();
      // The size check is needed because the previous case also ended with a 0x95 marker; without
      // it the wait could end on that old report before the new group was written.
      return r.size() > before && reg(r.back(), 0) == 0x95;
    })) << c.name;
    settle();
    EXPECT_EQ(handset->receivedReports().size() - before - 1, c.reports) << c.name;
  }
}

// A write returns only once the handset has answered it: the answer to a bitmap's follow-on
// still counts, so nothing is sent twice.
TEST_F(ProtocolTest, AnAnswerThatComesBackInsideTheWriteCounts) {
  start();
  // Delays the return of each write by 5 ms, so an answer can arrive while the sender is still
  // inside the call.
  handset->setWriteCompletionDelay(std::chrono::milliseconds(5));
  const std::vector<uint8_t> picture(32, 0x81);
  command->sendBitmapCommand(picture.data(), 32, 1, 4);
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("ABCDEFG"), 7, 6, 0, false);
  // Two queries, four reports for the 32-byte bitmap and two for the text, whose seven characters
  // and checksum make eight bytes: five in the head and three in the follow-on.
  ASSERT_TRUE(waitForReports(2 + 6));
  settle();
  EXPECT_EQ(handset->receivedReports().size(), 2u + 6u);
  EXPECT_EQ(handset->counters().resends, 0);
}

// A report shorter than the protocol's leaves the previous report's key in the buffer; it is
// ignored instead of delivering that key again.
TEST_F(ProtocolTest, AShortInputReportDeliversNoOldKey) {
  start();
  handset->pressKey(0xB3);
  ASSERT_TRUE(waitFor([&] { return keys().size() == 2; }));
  // Only eight bytes are sent, right after 0xB3 was read. Were they taken as a full report, a
  // second 0xB300 would appear before 0xB700 in the list below.
  handset->device().sendElementEvent(displayhandset::kInputCookie, std::vector<uint8_t>{'Z', 0x7E, 0, 0, 0, 0, 0, 0});
  handset->pressKey(0xB7);
  ASSERT_TRUE(waitFor([&] { return keys().size() >= 3; }));
  settle();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{HIDCommand::kFirmwareNotice, 0xB300, 0xB700}));
}

// The firmware model shows only real faults: its counted late answers end with the count, and
// the indexes the host drops with cleared commands are no fault.
TEST_F(ProtocolTest, TheHandsetModelReportsOnlyRealFaults) {
  start();
  handset->setFault(Fault::Late, 1, std::chrono::milliseconds(30));
  command->sendGeneralCommand(0x96, 0, 0);
  // Two queries plus the command sent twice, since an answer after 30 ms comes too late for the
  // first send.
  ASSERT_TRUE(waitForReports(4));
  settle();
  const size_t afterLate = handset->receivedReports().size();
  command->sendGeneralCommand(0x95, 0, 0);
  ASSERT_TRUE(waitForReports(afterLate + 1));
  settle();
  EXPECT_EQ(handset->receivedReports().size(), afterLate + 1) << "the next command is answered in time";

  handset->setFault(Fault::Silent, 1);
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("OLDER"), 5, 4, 0, false);
  const size_t inFlight = handset->receivedReports().size() + 2;
  ASSERT_TRUE(waitForReports(inFlight));
  // These clears are queued behind the unanswered text and dropped before they are written, so the
  // indexes they had taken do not reach the handset. The next text then arrives after a gap, which
  // the model must not count as an index error.
  for (int i = 0; i < 4; ++i) command->sendClearCommand(uint8_t(i), 0, 96);
  command->clearHidCmd();
  command->sendASCIICommand(reinterpret_cast<const uint8_t*>("NEWER"), 5, 2, 0, false);
  ASSERT_TRUE(waitFor([&] { return handset->display().textLine(2) == "NEWER"; }));
  settle();
  EXPECT_EQ(handset->counters().indexErrors, 0);
}
