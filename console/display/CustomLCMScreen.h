// The screens of the older display handset. Each draw...() operation empties the screen object,
// adds the lines, labels and icons of one screen (or one part of one) and sends them to the first
// handset of `hidInfos` with drawToLCM(). The add...() operations are the pieces the screens
// share: soft-key labels, title, selection marks, status icons, the clock.
//
// Layout (page 6 the top line, page 0 the soft-key line): ring icon at page 6 cell 0, voicemail or
// currency icon at page 6 cell 2, the clock at page 6 cells 7-11; list lines at pages 4 and 2 with
// their mark at cell 0 and text from cell 2; soft-key labels at page 0, cells 0-5 and 6-11.
//
// Every word comes from the bundle's string table "MainMenu"; icons are the bundle's images.
// Texts marked optional are left out when missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/display/NSLCMScreen.h"

namespace kite2 {

// The soft-key sets: which two labels a screen shows.
enum butttonFunctiondefine : int32_t {
  kNoButtons = 0,
  kMenuDial = 1,
  kSelectBack = 2,
  kDetailBack = 3,
  kCallBack = 4,
  kBlankBack = 5,
  kAnswerReject = 6,
  kHoldEnd = 7,
  kResumeEnd = 8,
  kBlankEnd = 9,
  kCallClear = 10,
  kPlayBack = 11,
  kCheckBack = 12,
  kRecBack = 13,
  kPauseStop = 14,
  kResumeStop = 15,
};

class CustomLCMScreen : public NSLCMScreen {
 public:
  using Text = std::optional<std::string>;

  // The ring style of a silent ringer.
  static constexpr int32_t kSilentRingStyle = 10;
  // The status number of a SkypeOut number (beside the online-status numbers).
  static constexpr int32_t kSkypeOutStatus = 8;
  // The voicemail status of a message not yet played.
  static constexpr int32_t kVoicemailUnplayed = 2;

  explicit CustomLCMScreen(foundation::Bundle bundle = foundation::Bundle::main()) : NSLCMScreen(std::move(bundle)) {}

  // --- pieces ---
  // The text of a key in "MainMenu"; a missing key answers the key itself.
  std::string getResourceStringbyKey(const std::string& key) const override;
  void addFunctionButtonbyParameter(int32_t FunctionBtnSelect);
  void addTitle(const std::string& title);
  // 1: arrow on the first list line, 2: on the second, 0: neither.
  void addSelectArrow(int32_t selector);
  // The same with check marks.
  void addSelectCheck(int32_t selector);
  void addSkypeStatus(int32_t status, int32_t startPage, int32_t startCol);
  void addVMStatus();
  // A name over two lines of colWidth cells, from startPage down to startPage - 2.
  void addNickName(const std::string& name, int32_t colWidth, int32_t startPage, int32_t startCol);
  // Hours and minutes of the local time.
  void addTime();

  // --- screens ---
  void drawScreenOnLogout(const HandsetRecords& hidInfos, int32_t RingerStyle);
  void drawScreenOnLogin(const HandsetRecords& hidInfos, int32_t currentStatus, const Text& DisplayName,
                         int32_t RingerStyle);
  void drawVMStatus(const HandsetRecords& hidInfos, int32_t Count);
  void drawTime(const HandsetRecords& hidInfos);
  void drawNickName(const HandsetRecords& hidInfos, const Text& nickName, int32_t colWidth, int32_t startCol);
  void drawFunctionButtonbyParameter(const HandsetRecords& hidInfos, int32_t Parameter);
  void drawAddLineTextby(const HandsetRecords& hidInfos, const Text& addString, int32_t StartPage, int32_t StartCol,
                         int32_t colWidth, Alignment alignment, float fontSize, bool Invert);
  void drawAddLineText1by(const HandsetRecords& hidInfos, const Text& addString, int32_t StartPage, int32_t StartCol,
                          int32_t colWidth, Alignment alignment, float fontSize, bool Invert, bool byImage);
  void drawMenubyParameter(const HandsetRecords& hidInfos, const Text& Title, int32_t Selector, const Text& MenuItem1,
                           bool Invert1, const Text& MenuItem2, bool Invert2, int32_t FunctionBtnSelect);
  void drawSettingbyParameter(const HandsetRecords& hidInfos, const Text& Title, int32_t Selector,
                              const Text& MenuItem1, bool Invert1, const Text& MenuItem2, bool Invert2,
                              int32_t FunctionBtnSelect);
  void drawDetailScreenbyParameter(const HandsetRecords& hidInfos, const Text& DisplayName, const Text& Handle,
                                   int32_t Index, int32_t FunctionBtnSelect);
  void drawCallInfoByParameter(const HandsetRecords& hidInfos, const Text& Title, const Text& NickName,
                               int32_t ItemIndex, int32_t userStatus, int32_t functionBtnSelect);
  void drawContactItemByParameter(const HandsetRecords& hidInfos, const Text& Title, const Text& Name,
                                  int32_t userStatus, int32_t functionBtnSelect);
  void drawVMItemByParameter(const HandsetRecords& hidInfos, const Text& Title, const Text& VMItem1Name,
                             int32_t VMItem1Status, const Text& VMItem2Name, int32_t VMItem2Status,
                             int32_t functionBtnSelect);
  void drawCallStatusByParameter(const HandsetRecords& hidInfos, const Text& CallerName, const Text& StatusString1,
                                 const Text& StatusString2, const Text& StatusString3, const Text& StatusString4,
                                 int32_t functionBtnSelect, bool Mute, bool Conference);
  void drawSkypeoutCallStatusByParameter(const HandsetRecords& hidInfos, const Text& CallerName, const Text& Balance,
                                         const Text& Currency, const Text& StatusString, int32_t functionBtnSelect,
                                         bool Mute, bool Conference);
  void drawVMPlayingByParameter(const HandsetRecords& hidInfos, int32_t functionBtnSelect);
  void drawMissedCallByParameter(const HandsetRecords& hidInfos, int32_t CallCount, int32_t functionBtnSelect);
  void drawMuteIcon(const HandsetRecords& hidInfos, bool MuteOn, bool Conference);
  void drawRecordMain(const HandsetRecords& hidInfos, const Text& Title, const Text& mainString,
                      int32_t FunctionBtnSelect);
  void drawTovaCAPStart(const HandsetRecords& hidInfos, int32_t fontsize);

 private:
  // The menu and setting screens, which differ only in their mark.
  void drawListScreen(const HandsetRecords& hidInfos, const Text& Title, int32_t Selector, const Text& MenuItem1,
                      bool Invert1, const Text& MenuItem2, bool Invert2, int32_t FunctionBtnSelect, bool checks);
  void addMarks(int32_t selector, const char* mark);
  // The name centred on one line when it takes fewer than 12 cells, else left aligned and cut.
  void addNameLine(const std::string& name, int32_t startPage);
  void addMute(bool mute, bool conference);
};

}  // namespace kite2
