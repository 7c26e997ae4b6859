#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/ProcessReset.h"

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = [] {
    auto* c = new NotificationCenter;  // never destroyed: used until exit
    addResetHook([c] { c->removeWhere([](const Observation&) { return true; }); });
    return c;
  }();
  return *center;
}

NotificationCenter::NotificationCenter() : m_observations(std::make_shared<const List>()) {}

void NotificationCenter::addObserver(const void* observer, std::string name, Callback callback, const void* sender) {
  auto observation = std::make_shared<Observation>();
  observation->observer = observer;
  observation->name = std::move(name);
  observation->sender = sender;
  observation->callback = std::move(callback);
  std::lock_guard lock(m_lock);
  auto next = std::make_shared<List>(*m_observations);
  next->push_back(std::move(observation));
  m_observations = std::move(next);
}

template <class Match>
void NotificationCenter::removeWhere(Match match) {
  std::lock_guard lock(m_lock);
  auto next = std::make_shared<List>();
  next->reserve(m_observations->size());
  for (const auto& o : *m_observations) {
    if (match(*o))
      o->removed = true;  // a post walking an older list skips it from now on
    else
      next->push_back(o);
  }
  m_observations = std::move(next);
}

void NotificationCenter::removeObserver(const void* observer) {
  removeWhere([observer](const Observation& o) { return o.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  removeWhere([&](const Observation& o) { return o.observer == observer && o.name == name; });
}

void NotificationCenter::post(const std::string& name, std::any object, Dictionary userInfo, const void* sender) {
  post(Notification{name, std::move(object), std::move(userInfo), sender});
}

void NotificationCenter::post(const Notification& notification) {
  std::shared_ptr<const List> observations;
  {
    std::lock_guard lock(m_lock);
    observations = m_observations;
  }
  for (const auto& o : *observations) {
    if (o->removed) continue;
    if (!o->name.empty() && o->name != notification.name) continue;
    if (o->sender && o->sender != notification.sender) continue;
    o->callback(notification);
  }
}

}  // namespace foundation
