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
  // what is pending and waits for a write under way, so no burst outlives the state it was
  // queued in (a test's home).
  static KROConfigurationWriter* writer = [] {
    auto* made = new KROConfigurationWriter;
    foundation::addResetHook([made] { made->flush(); });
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
  const uint64_t burst = ++m_bursts;
  foundation::Thread::detachNew([this, burst] { writeBurst(burst); }, "settings writer");
}

void KROConfigurationWriter::flush() {
  {
    std::lock_guard lock(m_lock);
    m_due.reset();
    ++m_bursts;  // the burst's thread finds it written and ends
    m_changed.notifyAll();
  }
  writeQueued();
}

void KROConfigurationWriter::writeBurst(uint64_t burst) {
  {
    std::unique_lock lock(m_lock);
    while (m_bursts == burst && foundation::Clock::now() < *m_due) m_changed.waitUntil(lock, *m_due);
    if (m_bursts != burst) return;  // a flush wrote it meanwhile
    m_due.reset();
  }
  writeQueued();
}

void KROConfigurationWriter::writeQueued() {
  std::lock_guard writing(m_writeLock);
  std::map<std::string, Queued> queued;
  {
    std::lock_guard lock(m_lock);
    queued = m_queued;
  }
  if (queued.empty()) return;
  const bool written = foundation::UserDefaults::standard().updatePersistentDomain(
      KROControlCenter::kPreferencesDomain, [&](std::optional<foundation::Dictionary>& domain) {
        if (!domain) domain.emplace();
        // Only the models' dictionary is taken out (the domain is this write's own), and put back.
        foundation::Dictionary models;
        if (const auto stored = domain->find(KROPhone::kSupportedModelsKey); stored != domain->end())
          if (foundation::Dictionary* dictionary = stored->second.dictionary()) models = std::move(*dictionary);
        for (const auto& [model, entry] : queued) models[model] = entry.configuration;
        (*domain)[KROPhone::kSupportedModelsKey] = std::move(models);
        return true;
      });
  // What failed to be written stays queued, and so stays what the handsets see; the next
  // change or flush tries again.
  if (!written) return;
  std::lock_guard lock(m_lock);
  for (const auto& [model, entry] : queued) {
    auto now = m_queued.find(model);
    if (now != m_queued.end() && now->second.change == entry.change) m_queued.erase(now);
  }
}

}  // namespace kro
