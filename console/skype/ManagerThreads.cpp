#include "console/skype/ManagerThreads.h"

#include "console/skype/SkypeManager.h"
#include "platform/foundation/RunLoop.h"

namespace kite2 {

void ManagerThreads::start(std::shared_ptr<SkypeManager> manager, std::function<void(SkypeManager&)> work,
                           const char* name) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase_if(m_workers, [](Worker& w) {
    if (!*w.ended) return false;
    w.thread.join();  // past its last step: exiting
    return true;
  });
  m_workers.push_back({foundation::Thread(
                           [manager = std::move(manager), work = std::move(work), ended]() mutable {
                             work(*manager);
                             foundation::RunLoop::main().perform([manager = std::move(manager)] {});
                             *ended = true;
                           },
                           name),
                       ended});
}

void ManagerThreads::joinAll() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    workers.swap(m_workers);
  }
  for (Worker& w : workers) w.thread.join();
}

}  // namespace kite2
