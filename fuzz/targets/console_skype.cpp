// Skype's texts as the console takes them in: a Skype manager attached through its message queue,
// whose parser reads every notification, and whose list workers (contacts, groups, calls,
// voicemails, missed calls) read the answers to their queries, as the console's controller
// starts them on attach. The manager is attached on the first input and kept (the attach and the
// take-down wait for its workers): what an input leaves is where the next one starts.
#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeMessageQueue.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/console/skype/SkypeLayerFixture.h"

namespace {

struct ConsoleRig {
  std::shared_ptr<kavro::fuzz::FuzzSkype> skype = std::make_shared<kavro::fuzz::FuzzSkype>();
  kavro::test::RecordingController controller;
  std::shared_ptr<kite2::SkypeManager> manager;
  std::shared_ptr<kite2::SkypeMessageQueue> queue;
  std::weak_ptr<kite2::SkypeCommand> link;
  long idleUses = 0;  // the manager's holders once the attach has settled

  ConsoleRig() {
    foundation::Clock::useVirtual();
    skypeapi::SkypeAPI::setTransport(skype);
    manager = kite2::SkypeManager::createInstance();
    link = manager->getSkypeMessageQueue()->getSkypeCommand();
    controller.attachTo(manager, true);
    queue = manager->getSkypeMessageQueue();
    queue->connectToSkype();
    queue->startTimerToCheckConnection();
    auto& loop = foundation::RunLoop::current();
    loop.runUntil([&] { return queue->getSkypeCommand()->skypeAvailable(); }, foundation::seconds(10));
    // The attach's list workers run on (their queries get no answer and time out).
    loop.runFor(foundation::seconds(10));
    idleUses = manager.use_count();
  }
  // Nothing left to pump, no request waiting for its answer, no more workers than after the attach.
  bool settled() const { return queue->idle() && manager.use_count() <= idleUses; }
  // Taken down as the console quits: disconnected, the workers end at once.
  ~ConsoleRig() {
    auto& loop = foundation::RunLoop::current();
    manager->disconnect();
    loop.runUntil([&] { return manager.use_count() == 1; }, foundation::seconds(60));
    manager->ClearAllData();
    kite2::SkypeManager::freeDefaultContacts();
    manager.reset();
    queue->disconnectToSkype();
    queue.reset();
    loop.runUntil([&] { return link.expired(); }, foundation::seconds(60));
    skypeapi::SkypeAPI::setTransport(nullptr);
  }
};

}  // namespace

KAVRO_FUZZ_TARGET(console_skype) {
  auto& rig = kavro::fuzz::keptRig<ConsoleRig>();
  auto& loop = foundation::RunLoop::current();
  const auto runFor = [&](double seconds) { loop.runFor(foundation::seconds(seconds)); };
  rig.skype->play(kavro::fuzz::lines(data, size), runFor);
  // What the input set going comes to rest (a second at most, as the workers' requests time out).
  loop.runUntil([&] { return rig.settled(); }, foundation::seconds(1.0));
  rig.controller.take();
  return 0;
}
