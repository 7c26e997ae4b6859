// The data model's handling of the texts Skype sends: the model kept current, and Skype's
// events turned into screens on every registered screen manager.
#include <algorithm>
#include <initializer_list>

#include "controlcenter/screens/CallDetailScreen.h"
#include "controlcenter/screens/CallFailedScreen.h"
#include "controlcenter/screens/CallFinishedScreen.h"
#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/CallMissedScreen.h"
#include "controlcenter/screens/CallOnHoldScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/ContactListSelectScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/StatusSettingScreen.h"
#include "controlcenter/screens/VoicemailListScreen.h"
#include "controlcenter/screens/VoicemailPlayingScreen.h"

namespace screens {

namespace {

using Managers = std::vector<std::shared_ptr<ScreenManager>>;

// The text split at every single space; word n read with a bounds check.
class Words {
 public:
  // Two spaces in a row give an empty word between them, and an empty text gives one empty word.
  // So "USER  FULLNAME Ann" has an empty word 1, and handlers that need a real word must test for
  // emptiness besides asking has().
  explicit Words(std::string_view text) {
    size_t start = 0;
    for (;;) {
      const auto at = text.find(' ', start);
      m_words.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
  }
  bool has(size_t n) const { return n < m_words.size(); }
  // Call has(n) first: at() throws std::out_of_range for a word that is not there.
  const std::string& operator[](size_t n) const { return m_words.at(n); }

 private:
  std::vector<std::string> m_words;
};

bool isIncoming(const callInfo& call) { return call.type() == 0 || call.type() == 2; }

bool isOneOf(int32_t value, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

template <class... Classes>
bool isOneOfClasses(const Screenable& screen) {
  return (isExactly<Classes>(screen) || ...);
}

// Every screen of the classes on the manager's stack, top down to the root, with its manager.
template <class... Classes, class Fn>
void tellScreens(ScreenManager& manager, Fn fn) {
  // Walking a copy keeps the indexes right when `fn` makes a screen push or remove others. The
  // loop lowers i before the body, so three screens are visited as 2, 1, 0 and an empty stack is
  // not entered.
  const ScreenManager::Stack stack = manager.screenStack();  // a screen may change it
  for (size_t i = stack.size(); i-- > 0;)
    if (isOneOfClasses<Classes...>(*stack[i])) fn(*stack[i], manager);
}

// The same on every manager.
template <class... Classes, class Fn>
void tellScreens(const Managers& managers, Fn fn) {
  for (const auto& manager : managers) tellScreens<Classes...>(*manager, fn);
}

template <class Screen>
void pushCallScreen(ScreenManager& manager, const std::shared_ptr<callInfo>& call) {
  manager.pushScreen(std::make_shared<Screen>(call, manager));
}

bool showsVoicemail(const ScreenManager& manager, const std::string& voicemailID) {
  return std::any_of(manager.screenStack().begin(), manager.screenStack().end(),
                     [&](const auto& screen) { return screen->voicemailID() == voicemailID; });
}

}  // namespace

// The first matching branch wins, so the order counts: a "CALL " text with " SEEN " in it is never
// tried as a duration or status. The space closing "CALL " and "VOICEMAIL " keeps
// CALLHISTORYCHANGED and the VOICEMAILS list out of those branches. `done` is called without a
// test and must hold a function. Handlers that are given it take over the duty to call it, as they
// may have to wait for Skype; the rest, and texts no branch knows, reach the call at the end.
void SkypeController::applyNotification(const std::string& text, Done done) {
  auto contains = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  if (text.starts_with("USERSTATUS ")) {
    onUserStatus(text);
  } else if (text.starts_with("PROFILE FULLNAME")) {
    onOwnFullName(text);
  } else if (text.starts_with("USER ") && (contains(" ONLINESTATUS ") || contains(" FULLNAME ") || contains(" DISPLAYNAME ") ||
                                           contains(" BUDDYSTATUS ") || contains(" IS_CF_ACTIVE "))) {
    return onContactProperty(text, std::move(done));
  } else if (text.starts_with("CALLHISTORYCHANGED")) {
    onCallHistoryChanged();
  } else if (text.starts_with("CALL ") && contains(" SEEN ")) {
    return onCallSeen(text, std::move(done));
  } else if (text.starts_with("CALL ") && contains("Conference")) {
    return onConferenceCall(text, std::move(done));
  } else if (text.starts_with("CALL ") && (contains(" DURATION ") || contains(" VM_DURATION "))) {
    return onCallDuration(text, std::move(done));
  } else if (text.starts_with("CALL ") && contains(" STATUS ")) {
    return onCallStatus(text, std::move(done));
  } else if (text.starts_with("VOICEMAIL ") && contains(" STATUS ")) {
    return onVoicemailStatus(text, std::move(done));
  } else if (text.starts_with("VOICEMAILS ")) {
    return onVoicemailList(text, std::move(done));
  }
  done();
}

// Hands over the filed record at once, before returning, or asks Skype and hands it over later.
// The handler gets null when a query failed or Skype was detached meanwhile. A fetched record is
// not filed here: the caller has to pass it to classifyCall after changing it.
void SkypeController::recordOfCall(const std::string& callID, RecordHandler<callInfo> done) {
  if (auto known = knownCall(callID)) return done(std::move(known));
  const uint64_t generation = m_attachGeneration;
  requestSingleCall(callID, [this, callID, generation, done = std::move(done)](std::shared_ptr<callInfo> asked) {
    // Skype went away meanwhile: nothing is filed.
    if (!stillAttached(generation)) return done(nullptr);
    // A history reload may have filed the call while Skype was asked: the filed record is the
    // one the screens hold.
    if (auto known = knownCall(callID)) return done(std::move(known));
    done(std::move(asked));
  });
}

void SkypeController::onUserStatus(const std::string& text) {
  const Words words(text);
  // "USERSTATUS " with nothing behind it still has a word 1, an empty one, which must not be read
  // as a status.
  if (!words.has(1) || words[1].empty()) return;
  if (m_currentUser) m_currentUser->setStatus(contactInfo::statusFromString(words[1]));
  tellScreens<StatusSettingScreen>(m_screenManagers, [](Screenable& screen, ScreenManager& manager) {
    // No contact is passed, since the change is in m_currentUser and not in a contact's record.
    screen.onContactInfoUpdated(nullptr, manager);
  });
}

void SkypeController::onOwnFullName(const std::string& text) {
  // The whole rest of the text is the name, spaces included: the echo is 16 characters long, so
  // for "PROFILE FULLNAME Ann Lee" the value starts at 17 and is "Ann Lee". With nothing behind
  // the echo the name becomes empty.
  if (m_currentUser) m_currentUser->setFullName(valueAfter(text, "PROFILE FULLNAME"));
  tellScreens<IdleScreen>(m_screenManagers, [](Screenable& screen, ScreenManager& manager) {
    screen.onContactInfoUpdated(nullptr, manager);
  });
}

// Changes a contact that is already filed at once; an unknown one is first asked from Skype as a
// whole record and then filed. The current user's own properties are ignored here.
void SkypeController::onContactProperty(const std::string& text, Done done) {
  const Words words(text);
  if (!words.has(2)) return done();
  const std::string& handle = words[1];
  const std::string& property = words[2];
  // Taken from the text and not from word 3, as names may hold spaces: "USER bob FULLNAME Bob Lee"
  // gives "Bob Lee", where word 3 would be only "Bob".
  std::string value = valueAfter(text, "USER " + handle + " " + property).value_or("");
  if (handle.empty() || (m_currentUser && m_currentUser->handle() == handle)) return done();

  if (auto known = knownContact(handle)) {
    applyContactProperty(known, property, value);
    return done();
  }
  const uint64_t generation = m_attachGeneration;
  // `handle` and `property` are references into the local `words`, which is gone when the reply
  // comes. Capturing them by value copies the strings, so the handler has its own.
  requestSingleUser(handle, [this, handle, property, value = std::move(value), generation,
                             done = std::move(done)](std::shared_ptr<contactInfo> contact) {
    if (stillAttached(generation)) {
      // A load may have filed the contact while Skype was asked.
      if (auto known = knownContact(handle)) contact = std::move(known);
      if (contact) applyContactProperty(contact, property, value);
    }
    done();
  });
}

// A property not named here changes no field, but the contact is still filed and the screens still
// told.
void SkypeController::applyContactProperty(const std::shared_ptr<contactInfo>& contact, const std::string& property,
                                           const std::string& value) {
  if (property == "ONLINESTATUS")
    contact->setStatus(contactInfo::statusFromString(value));
  else if (property == "FULLNAME")
    contact->setFullName(value);
  else if (property == "DISPLAYNAME")
    contact->setDispName(value);
  else if (property == "BUDDYSTATUS")
    contact->setBuddyStatus(saturatedInt32(leadingInteger(value)));
  else if (property == "IS_CF_ACTIVE")
    contact->setCallForwardable(value == "TRUE");
  // Filing follows the change, so that it works on the new values. It is also the step that brings
  // a contact just fetched by onContactProperty into the model.
  classifyContact(contact);
  tellScreens<ContactListScreen, ContactListSelectScreen>(m_screenManagers, [&](Screenable& screen, ScreenManager& manager) {
    screen.onContactInfoUpdated(contact, manager);
  });
}

void SkypeController::onCallHistoryChanged() {
  // The reload runs on by itself: the texts after this one need not wait for it, since a call
  // they file meanwhile is filed again at its end. The list screens hear of it once it is in.
  updateCalls([this] {
    // reloadCalls calls back after a detach as well, so the screens are also told when the reload
    // was given up. The null call says that no single call is meant.
    tellScreens<CallListScreen, CallDetailScreen>(m_screenManagers, [](Screenable& screen, ScreenManager& manager) {
      screen.onCallInfoUpdated(nullptr, manager);
    });
  });
}

void SkypeController::onCallSeen(const std::string& text, Done done) {
  const Words words(text);
  // The dispatch looks for " SEEN " anywhere, so "CALL SEEN 12" gets here with three words only
  // and is dropped.
  if (!words.has(3)) return done();
  const bool seen = words[3] == "TRUE";
  recordOfCall(words[1], [this, seen, done = std::move(done)](std::shared_ptr<callInfo> call) {
    if (call) {
      call->setSeen(seen);
      // Needed for a fetched record, which recordOfCall leaves unfiled; a known one is filed again
      // with its new flag.
      classifyCall(call);
      tellScreens<CallMissedScreen, CallListScreen, CallDetailScreen>(
          m_screenManagers, [&](Screenable& screen, ScreenManager& manager) { screen.onCallInfoUpdated(call, manager); });
    }
    done();
  });
}

// Only the ID is taken from the text. Skype is asked even for a known call, unlike in
// recordOfCall, because the conference ID and the participant count come with the full set of
// queries.
void SkypeController::onConferenceCall(const std::string& text, Done done) {
  const Words words(text);
  if (!words.has(1)) return done();
  const uint64_t generation = m_attachGeneration;
  requestSingleCall(words[1], [this, generation, done = std::move(done)](std::shared_ptr<callInfo> call) {
    if (call && stillAttached(generation)) classifyCall(call);
    done();
  });
}

// DURATION and VM_DURATION are treated alike: "CALL 12 VM_DURATION 7" sets the duration of call 12
// to 7.
void SkypeController::onCallDuration(const std::string& text, Done done) {
  const Words words(text);
  if (!words.has(3)) return done();
  const std::string id = words[1];
  const int32_t duration = saturatedInt32(leadingInteger(words[3]));
  recordOfCall(id, [this, id, duration, done = std::move(done)](std::shared_ptr<callInfo> call) {
    if (call) applyCallDuration(call, id, duration);
    done();
  });
}

void SkypeController::applyCallDuration(const std::shared_ptr<callInfo>& call, const std::string& id, int32_t duration) {
  call->setDuration(duration);
  classifyCall(call);
  // Only the call that acts for its conference touches the screens; for the others the new
  // duration is filed and no more.
  if (!isBehalfCallInConf(*call)) return;

  const Managers managers = m_screenManagers;
  for (const auto& manager : managers) {
    manager->clearStaticScreen();
    bool shown = false;
    // removeMe below takes screens off the manager's own stack, so the walk goes over a copy, from
    // the top down.
    const ScreenManager::Stack stack = manager->screenStack();
    for (size_t i = stack.size(); i-- > 0;) {
      Screenable& screen = *stack[i];
      const auto screenCall = screen.callInfo();
      // Compared by ID and not by pointer, as a screen may hold another record of the same call.
      // Screens without a call are passed over.
      if (!screenCall || screenCall->callID() != id) continue;
      if (isOneOfClasses<CallInProgressScreen, CallOnHoldScreen>(screen)) {
        screen.onCallInfoUpdated(call, *manager);
        shown = true;
      } else {
        manager->removeMe(&screen);
      }
    }
    // Reached without a fitting screen, the duration text itself brings one up. If call 12 has
    // status 5 and only its ringing screen was on the stack, that screen was removed above and the
    // in-progress screen is pushed now; the next duration text finds it and merely updates it.
    if (shown) continue;
    if (call->status() == 5) {
      if (isIncoming(*call)) manager->ringoff();
      pushCallScreen<CallInProgressScreen>(*manager, call);
    } else if (call->status() == 6) {
      pushCallScreen<CallOnHoldScreen>(*manager, call);
    }
  }
}

void SkypeController::onCallStatus(const std::string& text, Done done) {
  const Words words(text);
  if (!words.has(3)) return done();
  const std::string id = words[1];
  // This status overrides the one in a freshly fetched record, since applyCallStatus sets it on
  // whatever record it is given.
  const int32_t status = callInfo::statusFromString(words[3]);
  recordOfCall(id, [this, id, status, done = std::move(done)](std::shared_ptr<callInfo> call) {
    if (call) applyCallStatus(call, id, status);
    done();
  });
}

// Files the call under its new status, then rebuilds its screens on each manager: the old ones are
// cleared first and the one for the status is pushed after. A status outside the list below, such
// as 12 or 14, is filed but leaves the screens alone.
void SkypeController::applyCallStatus(const std::shared_ptr<callInfo>& call, const std::string& id, int32_t status) {
  call->setStatus(status);
  classifyCall(call);
  // BUSY ends an outgoing call as a failure does: its routing or ringing screen must go.
  if (!isOneOf(status, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 18})) return;

  // Asked once, so that every handset shows the same screens even though leaving the
  // conference on the first one would change the answer for the next.
  const bool acting = isBehalfCallInConf(*call);
  const bool incoming = isIncoming(*call);
  const bool leaves = isOneOf(status, {3, 7, 8, 9, 10, 11, 13, 18});
  const Managers managers = m_screenManagers;
  for (const auto& manager : managers) {
    manager->clearStaticScreen();
    // Must come before the push in the switch, or the new screen, which belongs to the same call,
    // would be cleared with the old ones.
    manager->clearRelatedCallScreen(id);
    // Stands before the test of `acting`, so a call that shows no screens of its own still leaves
    // its conference.
    if (leaves) removeFromConfCalls(*call);
    if (!acting) continue;
    auto ringOff = [&] {
      if (incoming) manager->ringoff();
    };
    switch (status) {
      case 1:
        pushCallScreen<CallRoutingScreen>(*manager, call);
        break;
      case 2:
        pushCallScreen<CallRingingScreen>(*manager, call);
        break;
      case 3:
      case 10:
        ringOff();
        pushCallScreen<CallFailedScreen>(*manager, call);
        break;
      case 4:
        // Only an incoming call rings and turns the light on; an outgoing one with status 4 just
        // gets the screen, as with status 2.
        if (incoming) {
          manager->ringon();
          manager->lighton(ScreenManager::kBacklightSeconds);
        }
        pushCallScreen<CallRingingScreen>(*manager, call);
        break;
      case 5:
      case 15:
        ringOff();
        pushCallScreen<CallInProgressScreen>(*manager, call);
        break;
      case 6:
        ringOff();
        pushCallScreen<CallOnHoldScreen>(*manager, call);
        break;
      case 7:
      case 18:
        ringOff();
        pushCallScreen<CallFinishedScreen>(*manager, call);
        break;
      case 8:
        // An outgoing call gets no new screen here; clearing its old one above was all it needed.
        if (incoming) {
          manager->ringoff();
          pushCallScreen<CallMissedScreen>(*manager, call);
        }
        break;
      case 9:
        ringOff();
        break;
      default:  // 11 and 13 only leave
        break;
    }
  }
}

// A known voicemail takes the notified status at once. An unknown one is asked from Skype and
// filed with the status of that reply, unless a list brought it in meanwhile, in which case the
// filed record is kept and updated.
void SkypeController::onVoicemailStatus(const std::string& text, Done done) {
  const Words words(text);
  if (!words.has(3)) return done();
  const std::string id = words[1];
  const int32_t notified = vmInfo::statusFromString(words[3]);
  if (const auto known = m_voicemails.find(id); known != m_voicemails.end()) {
    known->second->setStatus(notified);
    applyVoicemailStatus(known->second, id, notified);
    return done();
  }
  const uint64_t generation = m_attachGeneration;
  requestSingleVoicemail(id, [this, id, notified, generation, done = std::move(done)](std::shared_ptr<vmInfo> voicemail) {
    if (voicemail && stillAttached(generation)) {
      // A voicemail list may have brought it in while Skype was asked.
      if (const auto known = m_voicemails.find(id); known != m_voicemails.end()) {
        known->second->setStatus(notified);
        voicemail = known->second;
      } else {
        m_voicemails[id] = voicemail;
      }
      applyVoicemailStatus(voicemail, id, notified);
    }
    done();
  });
}

void SkypeController::applyVoicemailStatus(std::shared_ptr<vmInfo> voicemail, const std::string& id, int32_t notified) {
  // `voicemail` is held here: the map lets go of it below.
  if (!isOneOf(notified, {1, 3, 4, 5, 11})) return;

  const Managers managers = m_screenManagers;
  for (const auto& manager : managers) {
    // The record's status decides here, while `notified` only decided whether to go on. They can
    // differ for a voicemail just fetched: notified 4 but answered 5 takes the path for 5.
    const int32_t status = voicemail->status();
    if (status == 1 || status == 3 || status == 4) {
      // Downloading, buffering and playing follow each other: one playing screen for all.
      if (!showsVoicemail(*manager, id)) manager->pushScreen(std::make_shared<VoicemailPlayingScreen>(id));
      continue;
    }
    if (status != 5 && status != 11) continue;
    if (status == 5) manager->clearRelatedVoicemailScreen(id);
    // Erased before the screens are told, so that a list read from the model no longer has it.
    // Erasing by key does nothing when the entry is gone, as on the second manager's turn.
    if (voicemail->vmID()) m_voicemails.erase(*voicemail->vmID());
    tellScreens<VoicemailPlayingScreen, VoicemailListScreen>(*manager, [&](Screenable& screen, ScreenManager& m) {
      screen.onVoicemailInfoUpdated(voicemail, m);
    });
  }
}

void SkypeController::onVoicemailList(const std::string& text, Done done) {
  const Text value = valueAfter(text, "VOICEMAILS");
  std::vector<std::string> ids;
  // splitList turns an empty text into one empty ID, which would then be asked from Skype; the
  // test keeps the list empty instead. "VOICEMAILS 7, 9" gives "7" and "9".
  if (hasText(value)) ids = splitList(*value);
  // The new list is built aside and takes the old one's place once complete: the screens never
  // show half of it while Skype is asked.
  auto loaded = std::make_shared<VoicemailMap>();
  const uint64_t generation = m_attachGeneration;
  InTurn::forEach(
      std::move(ids),
      [this, generation, loaded](const std::string& id, InTurn::Next next) {
        requestSingleVoicemail(id, [this, generation, loaded, id, next](std::shared_ptr<vmInfo> voicemail) {
          if (!stillAttached(generation)) return next(false);
          // A voicemail whose queries failed is left out and the loading goes on; only a detach
          // stops it.
          if (voicemail) (*loaded)[id] = std::move(voicemail);
          next(true);
        });
      },
      [this, loaded, done = std::move(done)](bool completed) {
        // After a detach the part loaded so far is dropped and m_voicemails is not touched here.
        // `done` is called either way, so whoever waits for it can go on.
        if (completed) {
          m_voicemails = std::move(*loaded);
          const Managers managers = m_screenManagers;
          for (const auto& manager : managers) manager->updateScreen();
        }
        done();
      });
}

}  // namespace screens
