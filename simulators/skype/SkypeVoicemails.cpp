#include "simulators/skype/SkypeVoicemails.h"

#include <chrono>

#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

using namespace text;

namespace {

constexpr const char* kTypes[] = {"VMTYPE_INCOMING", "VMTYPE_OUTGOING", "VMTYPE_DEFAULT_GREETING",
                                  "VMTYPE_CUSTOM_GREETING", "VMTYPE_UNKNOWN"};
constexpr const char* kStatuses[] = {"NOTDOWNLOADED", "DOWNLOADING", "UNPLAYED", "BUFFERING", "PLAYING",
                                     "PLAYED",        "BLANK",       "RECORDING", "RECORDED", "UPLOADING",
                                     "UPLOADED",      "DELETING",    "FAILED",   "UNKNOWN"};
constexpr const char* kPlaying[] = {"DOWNLOADING", "BUFFERING", "PLAYING"};

bool validProperty(const std::string& property, const std::string& value) {
  if (property == "TYPE") return oneOf(value, kTypes);
  if (property == "STATUS") return oneOf(value, kStatuses);
  if (auto partner = validPartnerProperty(property, value)) return *partner;
  return false;
}

}  // namespace

SkypeVoicemails::~SkypeVoicemails() {
  for (auto& [id, timer] : m_playback) timer->invalidate();
}

const SkypeVoicemail* SkypeVoicemails::voicemail(int id) const {
  auto it = m_voicemails.find(id);
  return it == m_voicemails.end() ? nullptr : &it->second;
}

std::optional<std::string> SkypeVoicemails::search(const std::string& what) {
  if (what != "VOICEMAILS") return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& [id, vm] : m_voicemails) ids.push_back(std::to_string(id));
  return "VOICEMAILS " + joined(ids);
}

std::string SkypeVoicemails::echo(const SkypeVoicemail& vm, const std::string& property) const {
  std::string value;
  if (property == "TYPE") value = vm.type;
  else if (property == "PARTNER_HANDLE") value = vm.partnerHandle;
  else if (property == "PARTNER_DISPNAME") value = vm.partnerDispName;
  else if (property == "TIMESTAMP") value = std::to_string(vm.timestamp);
  else if (property == "DURATION") value = std::to_string(vm.duration);
  else if (property == "STATUS") value = vm.status;
  else if (property == "ALLOWED_DURATION") value = "600";
  else if (property == "FAILUREREASON") value = "UNKNOWN";
  return "VOICEMAIL " + std::to_string(vm.id) + " " + property + " " + value;
}

std::string SkypeVoicemails::get(const std::string& what) {
  auto [idText, property] = firstWord(what);
  auto id = parseInt(idText);
  if (!id || property.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  const SkypeVoicemail* vm = voicemail(*id);
  if (!vm) return SkypeSimulator::errorText(SkypeSimulator::kUnknownVoicemail);
  static constexpr const char* kReadable[] = {"TYPE",     "PARTNER_HANDLE", "PARTNER_DISPNAME", "TIMESTAMP",
                                              "DURATION", "STATUS",         "ALLOWED_DURATION", "FAILUREREASON"};
  if (!oneOf(property, kReadable)) return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  return echo(*vm, property);
}

void SkypeVoicemails::changeStatus(int id, const std::string& status) {
  auto it = m_voicemails.find(id);
  if (it == m_voicemails.end() || it->second.status == status) return;
  it->second.status = status;
  m_simulator.notify("VOICEMAIL " + std::to_string(id) + " STATUS " + status);
}

void SkypeVoicemails::stopPlayback(int id) {
  if (auto it = m_playback.find(id); it != m_playback.end()) {
    it->second->invalidate();
    m_playback.erase(it);
  }
}

// One playback step: report `status`, then schedule the next one.
void SkypeVoicemails::playFrom(int id, const std::string& status) {
  changeStatus(id, status);
  const SkypeVoicemail* vm = voicemail(id);
  if (!vm || status == "PLAYED") {
    stopPlayback(id);
    return;
  }
  double seconds = 0;
  std::string next;
  if (status == "FAILED") {
    stopPlayback(id);
    return;
  }
  if (status == "DOWNLOADING") seconds = kDownloadSeconds, next = vm->downloadFails ? "FAILED" : "BUFFERING";
  else if (status == "BUFFERING") seconds = kBufferSeconds, next = "PLAYING";
  else seconds = static_cast<double>(vm->duration), next = "PLAYED";
  auto timer = foundation::Timer::make(foundation::seconds(seconds), false,
                                       [this, id, next](foundation::Timer&) { playFrom(id, next); });
  if (auto it = m_playback.find(id); it != m_playback.end()) it->second->invalidate();
  m_playback[id] = timer;
  m_simulator.runLoop()->addTimer(timer, foundation::RunLoopMode::Common);
}

std::string SkypeVoicemails::alter(const std::string& what) {
  auto [idText, action] = firstWord(what);
  auto id = parseInt(idText);
  if (!id || action.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  const SkypeVoicemail* vm = voicemail(*id);
  if (!vm) return SkypeSimulator::errorText(SkypeSimulator::kUnknownVoicemail);
  const bool playing = oneOf(vm->status, kPlaying);
  if (action == "STARTPLAYBACK") {
    if (playing || vm->status == "DELETING") return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    const bool downloaded = vm->status != "NOTDOWNLOADED" && vm->status != "FAILED";
    playFrom(*id, downloaded ? "BUFFERING" : "DOWNLOADING");
  } else if (action == "STOPPLAYBACK") {
    if (!playing) return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    playFrom(*id, "PLAYED");
  } else if (action == "DELETE") {
    stopPlayback(*id);
    changeStatus(*id, "DELETING");
    m_voicemails.erase(*id);
  } else {
    return SkypeSimulator::errorText(SkypeSimulator::kAlterWhat);
  }
  return "ALTER VOICEMAIL " + what;
}

bool SkypeVoicemails::setProperty(int id, const std::string& property, const std::string& value) {
  if (id <= 0 || !validProperty(property, value)) return false;
  auto [it, created] = m_voicemails.try_emplace(id);
  SkypeVoicemail& vm = it->second;
  if (created) {
    vm.id = id;
    vm.timestamp =
        std::chrono::duration_cast<std::chrono::seconds>(foundation::Clock::wallNow().time_since_epoch()).count();
  }
  const std::string before = echo(vm, property);
  if (property == "TYPE") vm.type = value;
  else if (property == "STATUS") vm.status = value;
  else if (property == "PARTNER_HANDLE") vm.partnerHandle = value;
  else if (property == "PARTNER_DISPNAME") vm.partnerDispName = value;
  else if (property == "TIMESTAMP") vm.timestamp = *parseInt64(value);
  else vm.duration = *parseInt64(value);
  const std::string after = echo(vm, property);
  if (after != before) m_simulator.notify(after);
  return true;
}

std::optional<ParsedAction> SkypeVoicemails::parseFailure(const std::string& word, const std::string& rest) {
  if (word != "voicemail-fails") return std::nullopt;
  const auto id = parseInt(rest);
  if (!id || *id <= 0) return ParsedAction{{}, "voicemail-fails needs a voicemail id"};
  return ParsedAction{[this, id = *id] {
                        if (auto it = m_voicemails.find(id); it != m_voicemails.end()) it->second.downloadFails = true;
                      },
                      {}};
}

std::optional<ParsedAction> SkypeVoicemails::parseAction(const std::string& word, const std::string& rest) {
  if (auto failure = parseFailure(word, rest)) return failure;
  if (word != "VOICEMAIL") return std::nullopt;
  return idPropertyLine(rest, validProperty, "expected VOICEMAIL <id> TYPE|PARTNER_HANDLE|PARTNER_DISPNAME|TIMESTAMP|DURATION|STATUS <value>",
                        [this](int id, const std::string& property, const std::string& value) {
                          setProperty(id, property, value);
                        });
}

}  // namespace skypesim
