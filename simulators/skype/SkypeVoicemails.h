// The simulated client's voicemails: "SEARCH VOICEMAILS", "GET VOICEMAIL <id> <property>", and
// playback with "ALTER VOICEMAIL <id> STARTPLAYBACK|STOPPLAYBACK|DELETE".
//
// Playback walks the status words on the process clock, each notified as "VOICEMAIL <id> STATUS
// <word>": DOWNLOADING (one second, only for a message not yet downloaded), BUFFERING (half a
// second), PLAYING for the message's duration, then PLAYED. STOPPLAYBACK ends it at once with
// PLAYED. DELETE reports DELETING and forgets the message.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "simulators/skype/SkypeText.h"

namespace skypesim {

class SkypeSimulator;

struct SkypeVoicemail {
  int id = 0;
  // The type words the control center's records read: VMTYPE_INCOMING, VMTYPE_OUTGOING,
  // VMTYPE_DEFAULT_GREETING, VMTYPE_CUSTOM_GREETING, VMTYPE_UNKNOWN.
  std::string type = "VMTYPE_INCOMING";
  std::string partnerHandle;
  std::string partnerDispName;
  int64_t timestamp = 0;  // seconds since 1970
  int64_t duration = 0;   // seconds
  std::string status = "UNPLAYED";
  bool downloadFails = false;  // playing it stops at FAILED after the download time
};

class SkypeVoicemails {
 public:
  static constexpr double kDownloadSeconds = 1.0;
  static constexpr double kBufferSeconds = 0.5;

  explicit SkypeVoicemails(SkypeSimulator& simulator) : m_simulator(simulator) {}
  ~SkypeVoicemails();
  SkypeVoicemails(const SkypeVoicemails&) = delete;
  SkypeVoicemails& operator=(const SkypeVoicemails&) = delete;

  // "SEARCH VOICEMAILS" -> "VOICEMAILS 1, 2"; nothing when the text is no voicemail search.
  std::optional<std::string> search(const std::string& what);
  std::string get(const std::string& what);    // "GET VOICEMAIL <id> <property>"
  std::string alter(const std::string& what);  // "ALTER VOICEMAIL <id> <action>"

  // TYPE, PARTNER_HANDLE, PARTNER_DISPNAME, TIMESTAMP, DURATION, STATUS; creates the voicemail
  // when its id is new (incoming, unplayed, stamped now). Real changes are notified.
  bool setProperty(int id, const std::string& property, const std::string& value);
  const SkypeVoicemail* voicemail(int id) const;

  // "VOICEMAIL <id> <property> <value>" and "voicemail-fails <id>"; nothing when the line is
  // neither.
  std::optional<ParsedAction> parseAction(const std::string& word, const std::string& rest);

 private:
  void changeStatus(int id, const std::string& status);
  void playFrom(int id, const std::string& status);
  void stopPlayback(int id);
  std::optional<ParsedAction> parseFailure(const std::string& word, const std::string& rest);
  std::string echo(const SkypeVoicemail& vm, const std::string& property) const;
  SkypeSimulator& m_simulator;
  std::map<int, SkypeVoicemail> m_voicemails;
  std::map<int, std::shared_ptr<foundation::Timer>> m_playback;  // the next playback step of each
};

}  // namespace skypesim
