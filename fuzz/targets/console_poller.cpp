// The older display handset's input reports as the console's poller thread reads them
// (acknowledgements, firmware bytes, keys), while its sender thread has display commands in
// flight that wait for acknowledgements. The firmware model answers too, in the fault mode the
// first byte chooses. Then records of a control byte and a 16-byte report:
//   control % 4    0, 1: the report arrives; 2: a text command is queued (the report's bytes are
//                  its text); 3: a bitmap command is queued (likewise)
//   control / 4    the pause after it, in milliseconds
#include <algorithm>
#include <utility>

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
        std::vector<uint8_t> bytes = in.bytes(kite2::HIDCommand::kReportSize);
        switch (control % 4) {
          case 2:
            command->sendASCIICommand(bytes.data(), int(bytes.size()), control % 8, control % 96, control & 0x80);
            break;
          case 3:
            command->sendBitmapCommand(bytes.data(), int(bytes.size()), control % 8, control % 96);
            break;
          default:
            // Where the handset's own answers arrive: on the consumer input element the poller reads.
            device.sendElementEvent(displayhandset::kInputCookie, std::move(bytes));
        }
        foundation::Clock::sleepFor(std::chrono::milliseconds(control / 4));
      }
      // What was queued goes out, acknowledged or dropped after its resends, within half a second;
      // a few of the poller's cycles after that, every answer has been read. The queue is looked
      // at every 10 ms until it is empty; between two looks the harness sleeps until the queue
      // empties (or the limit), since the looks that find it full change nothing.
      constexpr foundation::Clock::duration step = std::chrono::milliseconds(10);
      auto look = foundation::Clock::now();
      const auto limit = look + std::chrono::milliseconds(500);
      while (command->queuedCommandCount() > 0 && look < limit) {
        command->waitUntilQueueEmpty(limit);
        const auto since = foundation::Clock::now() - look;
        look += step * std::max<int64_t>(1, (since + step - foundation::Clock::duration(1)) / step);
        foundation::Clock::sleepUntil(look);
      }
      foundation::Clock::sleepFor(step);
      command->stop();
    }
    command.reset();
    handset.reset();
  }
  kavro::fuzz::endInput();
  return 0;
}
