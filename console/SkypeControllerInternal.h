// What the files of the console's controller share: the string table, the audio directions,
// the device action bits and the screen states they name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

namespace kite2::controller {

constexpr const char* kStringTable = "MainMenu";
constexpr const char* kMissingText = "DefaultValue1";
constexpr int kOutput = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection;
constexpr int kInput = mtcoreaudio::kMTCoreAudioDeviceRecordDirection;

// Bits of m_devAction.
constexpr int kLedOn = 1;
constexpr int kBuzzerOn = 2;
constexpr int kRingPreview = 4;
constexpr int kUserChoseInput = 8;
constexpr int kUserChoseOutput = 16;

// Skype call types as the console numbers them.
constexpr int32_t kCallIncomingPSTN = 0, kCallOutgoingPSTN = 1, kCallIncomingP2P = 2, kCallOutgoingP2P = 3;
// The user's online status "do not disturb".
constexpr int32_t kStatusDoNotDisturb = 5;
// The recorder's state as the screens know it (m_recStatus).
constexpr uint32_t kRecording = 2, kRecordingPaused = 3, kRecordingInCall = 4, kPausedInCall = 5;

// Key codes of the handset.
constexpr uint8_t kKeyLeftSoft = 0x1A, kKeyRightSoft = 0x1B, kKeySkype = 0x1C, kKeyUp = 0x1D, kKeyDown = 0x1E,
                  kKeyGreen = 0x1F, kKeyRed = 0x20, kKeyContacts = 0x21, kKeyHold = 0x23, kKeyMute = 0x2F,
                  kKeyVolumeUp = 0x32, kKeyVolumeDown = 0x33, kKeyRecord = 0x34, kKeyRing = 0x9A,
                  kKeyMinimize = 0xC2, kKeyPlus = 0xC3, kKeyPlusQuiet = 0xC4, kKeyFastUp = 0xF1,
                  kKeyFastDown = 0xF2, kKeyF3 = 0xF3, kKeyF1 = 0xFA, kKeyF2 = 0xFB;

// The screen states (m_nUIStatus).
enum LcmUI : uint32_t {
  LCM_MAIN = 0,
  LCM_MENU = 1,
  LCM_MENU_Call = 2,
  LCM_MENU_Call_Dialed = 3,
  LCM_MENU_Call_Missed = 4,
  LCM_MENU_Call_Received = 5,
  LCM_MENU_Call_Detail = 6,
  LCM_MENU_Contact_Group = 7,
  LCM_MENU_Contact_Item = 8,
  LCM_MENU_VM_Item = 9,
  LCM_MENU_VM_Item_Play = 10,
  LCM_MENU_Setting = 11,
  LCM_MENU_Setting_Status = 12,
  LCM_MENU_Setting_Tone = 13,
  LCM_MENU_Setting_Ring_Tone = 14,
  LCM_MENU_Setting_Key_Tone = 15,
  LCM_CALL_ROUTING = 17,
  LCM_CALL_INCOMING = 18,
  LCM_CALL_OUTGOING_RINGING = 19,
  LCM_CALL_INPROGRESS = 20,
  LCM_CALL_LASTCALL = 21,
  LCM_CALL_HOLD = 22,
  LCM_CALL_FAILED = 23,
  LCM_Volume_Page = 24,
  LCM_SkypeOut_Number_Page = 25,
  LCM_MISSEDCALL = 26,
  LCM_PCMODE = 27,
  LCM_RECORD_MAIN = 28,
  LCM_RECORD_START = 29,
  LCM_RECORD_PAUSE = 30,
  LCM_RECORD_SAVED = 31,
  LCM_OPERATION_INPROGRESS_RECORDING = 33,
  LCM_OPERATION_INPROGRESS_RECORDING_PAUSE = 34,
  LCM_WAIT_RECORDER = 36,
};

// A text from Skype as the screens may show it: control characters (C0, DEL and C1) dropped, so
// that none becomes part of a handset text command.
std::string withoutControlCharacters(std::string text);

// A call's time as minutes and seconds ("%02u:%02u"). The call screens draw it in a column of
// nine cells: beyond 999999 minutes the time stays at 999999:59, so that it never runs off them.
std::string callTimeText(uint32_t seconds);

}  // namespace kite2::controller
