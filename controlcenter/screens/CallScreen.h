// What the call screens share: the call record they show, and the rules by which every call
// screen names the call, shows the SkypeOut balance, prints a duration and acts on all calls
// of a conference at once. The manager that creates a call screen is not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/screens/Screenable.h"
#include "controlcenter/screens/callInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Canvas.h"

namespace screens {

// Call types: incoming ones are 0 and 2, outgoing ones 1 and 3; other values are neither.
bool isIncomingCall(int32_t type);
bool isOutgoingCall(int32_t type);
// Calls to and from telephone numbers (0 and 1) show the balance row.
bool isTelephoneCall(int32_t type);

// The display name, else the handle, else the empty text.
std::string partnerNameOf(const callInfo& call);
// The text that names the call: the localized conference text for a conference, otherwise
// the partner. An outgoing call with conference ID "0" is never a conference; another
// outgoing call is one when its conference holds more than one call; any other call when it
// has more than one participant.
std::string callDisplayName(const callInfo& call);
// The same for a failed call, whose conference list is gone: an outgoing call is a conference
// whenever its conference ID is not "0".
std::string failedCallDisplayName(const callInfo& call);

// "mm:ss" up to an hour (3600 s is "60:00"), "hh:mm:ss" above.
std::string durationText(int32_t seconds);

// The elements of a call screen, each drawn only when present, in this order: the top area,
// the name title, the state line, the left hint, the right hint. Texts are final (localized).
struct CallScreenLayout {
  enum class Top { none, nameBlock, balanceRow };
  Top top = Top::none;
  std::optional<std::string> nameTitle;  // (0, 32, 96, 16)
  std::optional<std::string> stateLine;  // (0, 16, 96, 16)
  std::optional<std::string> leftHint;   // "" draws an empty hint
  std::optional<std::string> rightHint;
};
graphics::Image composeCallScreen(const callInfo& call, const CallScreenLayout& layout);
// Where the call is named: a telephone-number call under the balance row in the name title, a
// Skype-to-Skype call in the name block; a call of unknown type nowhere.
void placeCallName(CallScreenLayout& layout, const callInfo& call);

// The name in the larger call font, centred, wrapping over up to two rows of the area.
void drawCallName(graphics::Canvas& canvas, const std::string& name, const graphics::Rect& area);
// The balance and its currency icon, centred as a pair in the title row; both are asked of
// the Skype client each time.
void drawBalanceRow(graphics::Canvas& canvas);

class CallScreen : public Screenable {
 public:
  std::shared_ptr<screens::callInfo> callInfo() const override { return m_callInfo; }

 protected:
  using Handler = void (Screenable::*)(const Text&, ScreenManager&);

  explicit CallScreen(std::shared_ptr<screens::callInfo> call) : m_callInfo(std::move(call)) {}

  // This screen leaves the stack; the same key then goes to the screen below it.
  void leaveAndPassOn(Handler handler, const Text& key, ScreenManager& controller);
  // Every screen but the live-state ones and the root leaves; the key goes to what remains.
  static void clearAndPassOn(Handler handler, const Text& key, ScreenManager& controller);
  // Ends the call and every other call of its conference.
  void endCall() const;

  std::shared_ptr<screens::callInfo> m_callInfo;
};

// The one-second notices after a call: they leave the stack by themselves, and a key pressed
// meanwhile takes the notice away and then acts on what is left (Record, the volume keys and
// Mute keep their default handling).
class CallNoticeScreen : public CallScreen {
 public:
  static constexpr double kNoticeSeconds = 1.0;
  ~CallNoticeScreen() override;

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;
  void onSkype(const Text& key, ScreenManager& controller) override;
  void onOut(const Text& key, ScreenManager& controller) override;
  void onList(const Text& key, ScreenManager& controller) override;
  void onDigit(const Text& key, ScreenManager& controller) override;
  void onAsterisk(const Text& key, ScreenManager& controller) override;
  void onSharp(const Text& key, ScreenManager& controller) override;

 protected:
  // Starts the timer on the current run loop; when it fires the manager removes the screen
  // from wherever it stands and redraws. The timer refers to both weakly.
  CallNoticeScreen(std::shared_ptr<screens::callInfo> call, ScreenManager& controller);

  // How the notice makes way before the key is handled again (leave, or clear).
  virtual void passOn(Handler handler, const Text& key, ScreenManager& controller) = 0;

 private:
  std::shared_ptr<foundation::Timer> m_timer;
};

// The call screens that also show the recorder's state on their soft keys.
class RecorderAwareCallScreen : public CallScreen {
 public:
  void setRecorderStatus(bool recorderExists, int32_t status) override;
  bool recorderExists() const { return m_recorderExist; }
  int32_t recorderStatus() const { return m_recorderStatus; }
  // Takes a newer record of the same call; redraws in every case.
  void onCallInfoUpdated(const std::shared_ptr<screens::callInfo>& call, ScreenManager& controller) override;

  // The soft keys act by the stored status: while recording or paused they pause, resume and
  // stop the recording; otherwise the left one is the screen's own call action and the right
  // one ends the call.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  // Asks the recorder's present state, not the stored one: launch, record, pause or resume.
  void onRecord(const Text& key, ScreenManager& controller) override;

 protected:
  // Reads the recorder's state once, at creation.
  explicit RecorderAwareCallScreen(std::shared_ptr<screens::callInfo> call);

  // The left soft key's action while nothing is recorded (hold, or resume a held call).
  virtual void leftCallAction() = 0;

  bool m_recorderExist = false;
  int32_t m_recorderStatus = 0;
};

}  // namespace screens
