// The older display handset's input reports as the console's poller thread reads them
// (acknowledgements, firmware bytes, keys), while its sender thread has display commands in
// flight that wait for acknowledgements. The firmware model answers too, in the fault mode the
// first byte chooses. Then records of a control byte and a 16-byte report:
//   control % 4    0, 1: the report arrives; 2: a text command is queued (the report's bytes are
//                  its text); 3: a bitmap command is queued (likewise)
//   control / 4    the pause after it, in milliseconds
#include "console/HIDCommand.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"

KAVRO_FUZZ_TARGET(console_poller) {
  foundation::Clock::useVirtual();
  kavro::fuzz::ByteReader in(data, size);
  {
    auto handset = displayhandset::DisplayHandset::plug();
    handset->setFault(displayhandset::Fault(in.byte() % 8));
    auto command = vardausb::P_HIDCommand::create<kite2::HIDCommand>(handset->deviceRef());
    if (command && command->start([](const std::any&, uint16_t) {})) {
      sim::HIDDevice& device = handset->device();
      while (!in.empty()) {
        const uint8_t control = in.byte();
        const std::vector<uint8_t> bytes = in.bytes(kite2::HIDCommand::kReportSize);
        switch (control % 4) {
          case 2:
            command->sendASCIICommand(bytes.data(), int(bytes.size()), control % 8, control % 96, control & 0x80);
            break;
          case 3:
            command->sendBitmapCommand(bytes.data(), int(bytes.size()), control % 8, control % 96);
            break;
          default:
            // Where the handset's own answers arrive: on the consumer input element the poller reads.
            device.sendElementEvent(displayhandset::kInputCookie, bytes);
        }
        foundation::Clock::sleepFor(std::chrono::milliseconds(control / 4));
      }
      // What was queued goes out, acknowledged or dropped after its resends, within half a second;
      // a few of the poller's cycles after that, every answer has been read.
      const auto limit = foundation::Clock::now() + std::chrono::milliseconds(500);
      while (command->queuedCommandCount() > 0 && foundation::Clock::now() < limit)
        foundation::Clock::sleepFor(std::chrono::milliseconds(10));
      foundation::Clock::sleepFor(std::chrono::milliseconds(10));
      command->stop();
    }
    command.reset();
    handset.reset();
  }
  kavro::fuzz::endInput();
  return 0;
}
