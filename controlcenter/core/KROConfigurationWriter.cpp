#include "controlcenter/core/KROConfigurationWriter.h"

#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhone.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"

namespace kro {

KROConfigurationWriter& KROConfigurationWriter::shared() {
  // Never destroyed: its thread runs until the process ends. A reset of the process state writes
  // what is pending, waits for a write under way and ends the thread, so no burst outlives the
  // state it was queued in (a test's home), and no wait of the thread outlives the clock it was
  // made on.
  static KROConfigurationWriter* writer = [] {
    auto* made = new KROConfigurationWriter;
    foundation::addResetHook([made] { made->end(); });
    return made;
  }();
  return *writer;
}

std::optional<foundation::Dictionary> KROConfigurationWriter::configuration(const std::string& model) {
  {
    std::lock_guard lock(m_lock);
    if (auto queued = m_queued.find(model); queued != m_queued.end()) return queued->second.configuration;
  }
  // Asked on every key that changes a setting: only the models' dictionary is copied out of the
  // stored domain, not the whole domain.
  const foundation::Value models =
      foundation::Preferences::shared().value(KROPhone::kSupportedModelsKey, KROControlCenter::kPreferencesDomain);
  const foundation::Value& entry = models[model];
  if (!entry.isDictionary()) return std::nullopt;
  return entry.dictionaryValue();
}

void KROConfigurationWriter::setConfiguration(const std::string& model, foundation::Dictionary configuration) {
  std::lock_guard lock(m_lock);
  m_queued[model] = {std::move(configuration), ++m_changes};
  if (m_due) return;  // the burst under way takes it along
  m_due = foundation::Clock::now() + kCoalescing;
  // One thread serves every burst: starting and ending one per burst cost more than the write.
  if (m_thread.joinable()) m_changed.notifyAll();
  else m_thread = foundation::Thread([this] { run(); }, "settings writer");
}

void KROConfigurationWriter::flush() {
  {
    std::lock_guard lock(m_lock);
    m_due.reset();  // the thread finds the burst written and waits for the next
    m_changed.notifyAll();
  }
  writeQueued();
}

void KROConfigurationWriter::end() {
  flush();
  foundation::Thread thread;
  {
    std::lock_guard lock(m_lock);
    m_ending = true;
    m_changed.notifyAll();
    thread = std::move(m_thread);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard lock(m_lock);
  m_ending = false;
}

void KROConfigurationWriter::run() {
  std::unique_lock lock(m_lock);
  while (!m_ending) {
    if (!m_due) {
      m_changed.wait(lock);
    } else if (foundation::Clock::now() < *m_due) {
      m_changed.waitUntil(lock, *m_due);
    } else {
      m_due.reset();
      lock.unlock();
      writeQueued();
      lock.lock();
    }
  }
}

void KROConfigurationWriter::writeQueued() {
  std::lock_guard writing(m_writeLock);
  {
    std::lock_guard lock(m_lock);
    if (m_queued.empty()) return;
  }
  std::vector<std::pair<std::string, uint64_t>> written;  // each model with the change written
  const bool ok = foundation::UserDefaults::standard().updatePersistentDomain(
      KROControlCenter::kPreferencesDomain, [&](std::optional<foundation::Dictionary>& domain) {
        if (!domain) domain.emplace();
        // Only the models' dictionary is taken out (the domain is this write's own), and put back.
        foundation::Dictionary models;
        if (const auto stored = domain->find(KROPhone::kSupportedModelsKey); stored != domain->end())
          if (foundation::Dictionary* dictionary = stored->second.dictionary()) models = std::move(*dictionary);
        {
          // Copied straight from the queue: what is queued stays what the handsets read until
          // it is written.
          std::lock_guard lock(m_lock);
          written.clear();
          for (const auto& [model, entry] : m_queued) {
            models[model] = entry.configuration;
            written.emplace_back(model, entry.change);
          }
        }
        (*domain)[KROPhone::kSupportedModelsKey] = std::move(models);
        return true;
      });
  // What failed to be written stays queued, and so stays what the handsets see; the next
  // change or flush tries again.
  if (!ok) return;
  std::lock_guard lock(m_lock);
  for (const auto& [model, change] : written) {
    auto now = m_queued.find(model);
    if (now != m_queued.end() && now->second.change == change) m_queued.erase(now);
  }
}

}  // namespace kro
