/*
 * Exercises P_HIDCommand on simulated HID devices, and the usage-name lookup beside it. A test
 * plugs in a device with a chosen descriptor, creates the command from the device's reference,
 * which builds the element tree, and then calls start, which opens the device and prepares its
 * input queue and output transaction; the tests that read or write do so after that. Internal
 * state is checked through device(), and elements are recognised by their cookies. The Command
 * tests run on the virtual clock, so the pauses between open attempts can be measured without real
 * waiting.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "deviceaccess/Private/Sources/P_HIDCommand/P_HIDCommand.h"
#include "platform/foundation/Clock.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

using foundation::Clock;
using foundation::Value;
using sim::SimulatedRegistry;
using vardausb::P_HIDCommand;
using vardausb::RecElement;
using namespace iokit;
using Bytes = std::vector<uint8_t>;

namespace {

// Cookies are kept unique within a descriptor, because the tests identify records by them. The
// default of 32 bits means a four-byte value.
Value element(uint32_t type, uint32_t page, uint32_t usage, uint32_t cookie, uint32_t bits = 32,
              foundation::Array children = {}) {
  return SimulatedRegistry::element(type, page, usage, cookie, bits, std::move(children));
}

// A consumer collection whose first elements get no record (a Generic Desktop usage outside the
// axes, a page-0 element), holding two consumer inputs, two consumer outputs (the second in a
// nested collection) and a button; then an X axis and a type-0 element at the top level.
foundation::Array smallDescriptor() {
  // The nested pair comes after the outer input and output in descriptor order, which lets the
  // tests tell "the first" from "every one".
  foundation::Array nested{element(kIOHIDElementTypeInput_Misc, 12, 0, 7), element(kIOHIDElementTypeOutput, 12, 0, 8, 32)};
  foundation::Array inner{element(kIOHIDElementTypeInput_Misc, 1, 0x01, 20),
                          element(kIOHIDElementTypeInput_Misc, 0, 0, 21),
                          element(kIOHIDElementTypeInput_Misc, 12, 0, 3),
                          element(kIOHIDElementTypeOutput, 12, 0, 4, 32),
                          element(kIOHIDElementTypeInput_Button, 9, 1, 5),
                          element(kIOHIDElementTypeCollection, 12, 2, 6, 0, nested)};
  return {element(kIOHIDElementTypeCollection, 12, 1, 1, 0, inner),
          element(kIOHIDElementTypeInput_Misc, 1, 0x30, 9), element(0, 12, 0, 22)};
}

std::shared_ptr<sim::HIDDevice> plug(foundation::Array elements, bool withProduct = true) {
  foundation::Dictionary properties{{"VendorID", 0x1234}, {"ProductID", 0x5678}, {"LocationID", 0x1A000000},
                                    {"Elements", Value(std::move(elements))}};
  // The key is left out altogether rather than set to an empty name, which is the case create has
  // to refuse.
  if (withProduct) properties["Product"] = "Phone";
  return SimulatedRegistry::plugHIDDevice(std::move(properties));
}

class Command : public testing::Test {
 protected:
  void SetUp() override { Clock::useVirtual(); }
};

}  // namespace

TEST_F(Command, BuildsTheElementTreeInChildAndSiblingOrder) {
  auto device = plug(smallDescriptor());
  auto command = P_HIDCommand::create(device->ref());
  ASSERT_TRUE(command);
  const auto& d = command->device();
  EXPECT_EQ(command->productName(), "Phone");
  EXPECT_EQ(command->vendorID().integerValue(), 0x1234);
  EXPECT_EQ(command->locationID().integerValue(), 0x1A000000);

  RecElement* top = d.pListElements;
  ASSERT_TRUE(top);
  EXPECT_EQ(top->cookie, 1u);
  ASSERT_TRUE(top->child);
  EXPECT_EQ(top->child->cookie, 3u) << "the first accepted element becomes the child after dropped ones";
  // previous has two meanings: for a first child it points to the parent, and for a later sibling
  // to the one before it. Cookie 3 and cookie 9 both point back to the top collection, for these
  // two different reasons.
  EXPECT_EQ(top->child->previous, top);
  std::vector<uint32_t> level;
  for (RecElement* e = top->child; e; e = e->sibling) level.push_back(e->cookie);
  EXPECT_EQ(level, (std::vector<uint32_t>{3, 4, 5, 6}));
  // Three steps along 3, 4, 5, 6 lead to the nested collection, cookie 6.
  RecElement* nested = top->child->sibling->sibling->sibling;
  ASSERT_TRUE(nested->child);
  EXPECT_EQ(nested->child->cookie, 7u);
  EXPECT_EQ(nested->child->sibling->cookie, 8u);
  ASSERT_TRUE(top->sibling);
  EXPECT_EQ(top->sibling->cookie, 9u);
  EXPECT_EQ(top->sibling->name, "X-Axis");
  EXPECT_EQ(top->sibling->previous, top);
  EXPECT_EQ(top->sibling->sibling, nullptr) << "a type-0 element gets no record";

  // The descriptor has eleven elements. Cookies 20, 21 and 22 are dropped, which leaves 1 and 3 to
  // 9, eight records; the counters below count records, not descriptor entries.
  EXPECT_EQ(d.totalElements, 8);
  EXPECT_EQ(d.collections, 2);
  EXPECT_EQ(d.inputs, 4);  // two consumer inputs, the button and the axis
  EXPECT_EQ(d.outputs, 2);
  EXPECT_EQ(d.buttons, 1);
  EXPECT_EQ(d.axis, 1);
  // The calibrated minimum of a new record starts at the element's maximum, not at its minimum.
  EXPECT_EQ(top->calibrationMin, top->max);
  EXPECT_EQ(top->userMax, 255);

  // Matches are numbered from zero, so 1 asks for the second consumer output. The search goes down
  // into collections: cookie 4 is the first match, and cookie 8 lies inside the nested one.
  int8_t second = 1;
  RecElement* found = command->getElement(top, 12, 0, kIOHIDElementTypeOutput, &second);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->cookie, 8u);
}

TEST_F(Command, StartQueuesTheFirstConsumerInputAndEveryConsumerOutput) {
  auto device = plug(smallDescriptor());
  auto command = P_HIDCommand::create(device->ref());
  ASSERT_TRUE(command->start());
  const auto& d = command->device();
  // Only cookie 3 is queued. Cookie 7 is a consumer input as well but comes later in the tree, so
  // its events never reach a reader. Outputs are treated differently: both are added, including
  // the nested one.
  ASSERT_EQ(d.queueElements.size(), 1u);
  EXPECT_EQ(d.queueElements[0]->cookie, 3u);
  EXPECT_TRUE(d.queue->hasElement(3));
  EXPECT_FALSE(d.queue->hasElement(7));
  ASSERT_EQ(d.outputElements.size(), 2u);
  EXPECT_TRUE(d.outputTransaction->hasElement(4));
  EXPECT_TRUE(d.outputTransaction->hasElement(8));

  // Stopping has to drop the interface and close the device. A client left open would show in the
  // count below.
  command->stop();
  EXPECT_FALSE(command->device().interface);
  EXPECT_EQ(device->openClients(), 0);
  EXPECT_TRUE(command->start()) << "a stopped object can start again";
}

TEST_F(Command, ReadsCarryTheBufferLength) {
  auto device = plug(smallDescriptor());
  auto command = P_HIDCommand::create(device->ref());
  ASSERT_TRUE(command->start());

  // Six bytes is more than a four-byte value and less than the eight-byte report sent later, so
  // one buffer covers both the short and the long case. The filler shows which bytes were written.
  std::array<uint8_t, 6> buffer;
  buffer.fill(0xEE);
  uint32_t cookie = 99;
  // An empty queue is reported as an underrun, and neither output is touched, so callers must
  // check the status before using the buffer or the cookie.
  EXPECT_EQ(command->hidGetElementValueAndCookie(buffer.data(), buffer.size(), &cookie), kIOReturnUnderrun);
  EXPECT_EQ(buffer[0], 0xEE) << "nothing waiting leaves the buffer alone";
  EXPECT_EQ(cookie, 99u);

  device->sendElementEvent(3, 0x04030201);
  // Four bytes are stored and the last two keep the filler. The call does not say how many bytes
  // it wrote, so the caller has to know the size of the element.
  ASSERT_EQ(command->hidGetElementValueAndCookie(buffer.data(), buffer.size(), &cookie), kIOReturnSuccess);
  EXPECT_EQ(cookie, 3u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), (Bytes{1, 2, 3, 4, 0xEE, 0xEE})) << "least significant byte first";

  device->sendElementEvent(3, Bytes{9, 8, 7, 6, 5, 4, 3, 2});
  ASSERT_EQ(command->hidGetElementValueAndCookie(buffer.data(), buffer.size(), &cookie), kIOReturnSuccess);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), (Bytes{9, 8, 7, 6, 5, 4})) << "a longer report is cut to the buffer";

  device->sendElementEvent(7, 1);  // not on the queue
  EXPECT_NE(command->hidGetElementValueAndCookie(buffer.data(), buffer.size(), &cookie), kIOReturnSuccess);
}

TEST_F(Command, WritesGoWholeThroughTheFirstOutputElement) {
  auto device = plug(smallDescriptor());
  auto command = P_HIDCommand::create(device->ref());
  ASSERT_TRUE(command->start());
  const Bytes report{1, 2, 3, 4};
  // The first output element is 32 bits wide, so it needs four bytes and three are refused.
  EXPECT_EQ(command->hidSetElementValue(report.data(), 3), kIOReturnBadArgument) << "shorter than the element";
  ASSERT_EQ(command->hidSetElementValue(report.data(), report.size()), kIOReturnSuccess);
  // Exactly one report, under cookie 4: the refused call sent nothing, and the second output
  // element, though part of the transaction, is not written.
  auto sent = device->outputReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, sim::HIDDevice::OutputKind::Transaction);
  EXPECT_EQ(sent[0].cookie, 4u);
  EXPECT_EQ(sent[0].data, report);

  // A device without outputs still starts and can be read. Only the write fails, and with a
  // general error rather than the bad-argument status of a short report.
  auto inputOnly = plug({element(kIOHIDElementTypeInput_Misc, 12, 0, 3)});
  auto reader = P_HIDCommand::create(inputOnly->ref());
  ASSERT_TRUE(reader->start());
  EXPECT_EQ(reader->hidSetElementValue(report.data(), report.size()), kIOReturnError);
}

TEST_F(Command, ADeviceWithoutProductGivesNoObject) {
  auto device = plug(smallDescriptor(), false);
  EXPECT_FALSE(P_HIDCommand::create(device->ref()));
}

TEST_F(Command, OpeningRetriesTenTimesASecondApartButNotAgainstExclusiveAccess) {
  // script holds the result of each successive open attempt, and seconds is the virtual time start
  // may use up.
  struct Case {
    std::vector<IOReturn> script;
    bool opened;
    int seconds;
  };
  // Ten failures take ten seconds, so there is a pause after the last attempt too. Two failures
  // before a success cost two seconds. Exclusive access ends the attempts at once, so the success
  // scripted after it is never reached.
  const Case cases[] = {
      {std::vector<IOReturn>(10, kIOReturnError), false, 10},
      {{kIOReturnError, kIOReturnError, kIOReturnSuccess}, true, 2},
      {{kIOReturnExclusiveAccess, kIOReturnSuccess}, false, 0},
  };
  for (const Case& c : cases) {
    auto device = plug(smallDescriptor());
    device->scriptOpenResults(c.script);
    auto command = P_HIDCommand::create(device->ref());
    // Taken after create, so that only the time spent in start is measured.
    const auto before = Clock::now();
    EXPECT_EQ(command->start(), c.opened);
    EXPECT_EQ(Clock::now() - before, foundation::seconds(c.seconds)) << c.script.size() << " scripted results";
  }
}

TEST(UsageName, NamedRowsAndFallbacks) {
  struct Row {
    uint32_t page, usage;
    const char* name;
  };
  // Covers three kinds of answer: an exact name, a page's own text for reserved or undefined
  // usages, and a numbered fallback. On page 0x84, for example, 0x80 gives the reserved text while
  // 0x100 gets the number. The number format depends on the page: buttons are decimal, ordinals
  // are hex without a prefix, and the other numbered forms are hex with 0x. Page 0xFF01 counts as
  // vendor defined, but 0xFF00 takes the generic page-and-usage form.
  const Row rows[] = {
      {0x01, 0x05, "GamePad"},
      {0x01, 0x30, "X-Axis"},
      {0x01, 0x33, "X-Rotation"},
      {0x01, 0x39, "Hatswitch"},
      {0x01, 0x40, "X-Velocity"},
      {0x01, 0x90, "DPad Up"},
      {0x01, 0x03, "Generic Desktop Usage 0x3"},
      {0x08, 0x48, "Red LED"},
      {0x08, 0x4D, "External Power LED"},
      {0x08, 0x01, "LED Usage 0x1"},
      {0x0F, 0x00, "PID Undefined Usage"},
      {0x0F, 0x01, "Physical Interface Device"},
      {0x0F, 0x2A, "PID Reserved"},
      {0x0F, 0x10000, "PID Usage 0x10000"},
      {0x84, 0x30, "Power Device Voltage"},
      {0x84, 0x04, "Uninterruptible Power Supply"},
      {0x84, 0x12, "Battery"},
      {0x84, 0x80, "Power Device Reserved"},
      {0x84, 0x100, "Power Device Usage 0x100"},
      {0x85, 0x00, "Battery System Undefined"},
      {0x85, 0x01, "SMB Mode"},
      {0x85, 0x20, "Power Device Reserved"},
      {0x85, 0x1AB, "Battery System Usage 0x1ab"},
      {0x00, 0x1F, "Undefined Page, Usage 0x1f"},
      {0x09, 12, "Button #12"},
      {0x0A, 0x1F, "Ordinal Instance 1f"},
      {0x0C, 0xE9, "Consumer Usage 0xe9"},
      {0x14, 0x2, "Alphanumeric Display Usage 0x2"},
      {0x91, 0x3, "Arcade Usage 0x3"},
      {0x06, 0x20, "Page: 0x6, Usage: 0x20"},
      {0xFF00, 0x1, "Page: 0xff00, Usage: 0x1"},
      {0xFF01, 0x1, "Vendor Defined Usage 0x1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(vardausb::HIDGetUsageName(row.page, row.usage), row.name) << std::hex << row.page << "/" << row.usage;
  }
}

TEST_F(Command, AnElementIsNamedByItsNameKeyBeforeItsUsage) {
  // The element is unpacked into a dictionary so that a name can be added. Its page and usage stay
  // valid, which shows that the key wins over a usage that could also supply a name.
  foundation::Dictionary named = element(kIOHIDElementTypeInput_Misc, 1, 0x31, 3).dictionaryValue();
  named["Name"] = "Tilt";
  auto device = plug({Value(named), element(kIOHIDElementTypeInput_Misc, 0xFF01, 2, 4)});
  auto command = P_HIDCommand::create(device->ref());
  EXPECT_EQ(command->device().pListElements->name, "Tilt");
  EXPECT_EQ(command->device().pListElements->sibling->name, "Vendor Defined Usage 0x2");
}
