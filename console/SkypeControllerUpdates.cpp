// The call history as the call-list screens show it, made again when Skype reports that the
// history changed; only the screen that shows a list is redrawn. Main thread.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/skype/SkypeCall.h"
#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeManager.h"

namespace kite2 {

using namespace controller;

namespace {

// The title of the call list a list state shows; none for other states.
const char* callListTitle(uint32_t list) {
  switch (list) {
    case LCM_MENU_Call_Dialed: return "LCM_CALLLIST_DIALED";
    case LCM_MENU_Call_Missed: return "LCM_CALLLIST_MISSED";
    case LCM_MENU_Call_Received: return "LCM_CALLLIST_RECEIVED";
    default: return nullptr;
  }
}

}  // namespace

void SkypeController::processCallHistoryUpdate() {
  const uint32_t state = m_nUIStatus;
  // A call's detail belongs to the list it was opened from.
  const uint32_t list = state == LCM_MENU_Call_Detail ? pre_nUIStatus : state;
  const char* title = callListTitle(list);
  if (!title || state < LCM_MENU_Call_Dialed || state > LCM_MENU_Call_Detail) return;
  const int selected = tempSelectArrayIndex;
  initArrayforCalls(list);
  const std::string text = getResourceStringbyKey(title);
  if (state != LCM_MENU_Call_Detail) {
    tempSelectArrayIndex = selected;
    checkCallTempArrayIdxandDrawItem(text, kDetailBack);
    return;
  }
  if (tempSelectArray.empty()) {
    // The call shown is gone with the whole list: the empty list comes back, its title in the
    // handset's own letters over "NOINFO" inverted.
    setLCMUIStatus(pre_nUIStatus);
    const auto records = hidInfos();
    screen().drawAddLineTextby(records, text, 6, 0, 12, kAlignCenter, 0, false);
    clearLCMScreen(1);
    clearLCMScreen(2);
    screen().drawAddLineTextby(records, getResourceStringbyKey("NOINFO"), 3, 0, 12, kAlignCenter, 0, true);
    screen().drawFunctionButtonbyParameter(records, kBlankBack);
    return;
  }
  tempSelectArrayIndex = selected < int(tempSelectArray.size()) ? selected : 0;
  const auto manager = skypeManager();
  const auto history = manager ? manager->getSkypeCallList() : nullptr;
  const auto call =
      history ? history->getSkypeCallformAllCallList(uint32_t(tempSelectArray[size_t(tempSelectArrayIndex)].integerValue()))
              : nullptr;
  if (!call || !manager) return;
  const auto handle = call->getHandle();
  const auto name = manager->getOnScreenName(handle);
  listScreens().checkCallTempArrayIdxandDrawDetailItem(
      hidInfos(), name ? std::optional(withoutControlCharacters(*name)) : std::nullopt,
      handle ? std::optional(withoutControlCharacters(*handle)) : std::nullopt, tempSelectArrayIndex, kCallBack,
      [manager, call] { manager->queryCallDateTimeByID(call); });
}

}  // namespace kite2
