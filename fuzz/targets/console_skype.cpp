// Skype's texts as the console takes them in: a Skype manager attached through its message queue,
// whose parser reads every notification, and whose list workers (contacts, groups, calls,
// voicemails, missed calls) read the answers to their queries, as the console's controller
// starts them on attach.
#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeMessageQueue.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/console/skype/SkypeLayerFixture.h"

KAVRO_FUZZ_TARGET(console_skype) {
  foundation::Clock::useVirtual();
  auto skype = std::make_shared<kavro::fuzz::FuzzSkype>();
  skypeapi::SkypeAPI::setTransport(skype);
  auto& loop = foundation::RunLoop::current();
  const auto runFor = [&](double seconds) { loop.runFor(foundation::seconds(seconds)); };
  {
    kavro::test::RecordingController controller;
    auto manager = kite2::SkypeManager::createInstance();
    std::weak_ptr<kite2::SkypeCommand> link = manager->getSkypeMessageQueue()->getSkypeCommand();
    controller.attachTo(manager, true);
    auto queue = manager->getSkypeMessageQueue();
    queue->connectToSkype();
    queue->startTimerToCheckConnection();
    loop.runUntil([&] { return queue->getSkypeCommand()->skypeAvailable(); }, foundation::seconds(10));
    skype->play(kavro::fuzz::lines(data, size), runFor);
    runFor(1.0);
    // Taken down as the console quits: disconnected, the workers end at once.
    manager->disconnect();
    loop.runUntil([&] { return manager.use_count() == 1; }, foundation::seconds(60));
    manager->ClearAllData();
    kite2::SkypeManager::freeDefaultContacts();
    manager.reset();
    queue->disconnectToSkype();
    queue.reset();
    loop.runUntil([&] { return link.expired(); }, foundation::seconds(60));
  }
  skypeapi::SkypeAPI::setTransport(nullptr);
  kavro::fuzz::endInput();
  return 0;
}
