// The Skype keywords of call progress, call type, online, connection, buddy and voicemail status
// as the console's small numbers, the time stamp conversion, and the number reading every Skype
// text goes through.
//
// Keywords compare exactly (case counts) in the order of their table; no text (nullopt) and any
// other word give -1. Callable from any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kite2 {

using SkypeText = std::optional<std::string_view>;

// Call progress: UNPLACED 0, ROUTING 1, EARLYMEDIA 2, FAILED 3, RINGING 4, INPROGRESS 5,
// LOCALHOLD 7, REMOTEHOLD 8, FINISHED 9, MISSED 10, REFUSED 11, BUSY 12, CANCELLED 13.
// 6 is ONHOLD, which Skype reports no more but Call::setStatus still sends.
enum SkypeCallProgress : int32_t {
  kCallUnplaced = 0,
  kCallRouting = 1,
  kCallEarlyMedia = 2,
  kCallFailed = 3,
  kCallRinging = 4,
  kCallInProgress = 5,
  kCallOnHold = 6,
  kCallLocalHold = 7,
  kCallRemoteHold = 8,
  kCallFinished = 9,
  kCallMissed = 10,
  kCallRefused = 11,
  kCallBusy = 12,
  kCallCancelled = 13,
};
int32_t TextToSkypeCallProgress(SkypeText text);

// INCOMING_PSTN 0, OUTGOING_PSTN 1, INCOMING_P2P 2, OUTGOING_P2P 3.
int32_t TextToSkypeCallType(SkypeText text);

// OFFLINE 0, ONLINE 1, SKYPEME 2, AWAY 3, NA 4, DND 5, INVISIBLE 6, LOGGEDOUT 7.
int32_t TextToSkypeOnlineStatus(SkypeText text);
// The keyword of "SET USERSTATUS" for 0 to 6; nullopt for any other number.
std::optional<std::string> SkypeOnlineStatusText(int32_t status);

// OFFLINE 0, CONNECTING 1, PAUSING 2, ONLINE 3, LOGGEDOUT 4.
int32_t TextToSkypeConnectionStatus(SkypeText text);

// "0" to "3"; 1 is a deleted contact, 3 an added one.
int32_t TextToSkypeBuddyStatus(SkypeText text);

// NOTDOWNLOADED 0, DOWNLOADING 1, UNPLAYED 2, BUFFERING 3, PLAYING 4, PLAYED 5, BLANK 6,
// RECORDING 7, RECORDED 8, UPLOADING 9, UPLOADED 10, DELETING 11, FAILED 12.
int32_t TextToVMStatus(SkypeText text);

// A calendar date in the local time zone.
struct SkypeDate {
  int64_t seconds = 0;  // since 1 January 1970 UTC
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const SkypeDate&) const = default;
};
// Seconds since 1970 in decimal (0 for no text or no leading number), broken down in the
// system's local time zone.
SkypeDate unixTimestampToDATE(SkypeText text);

// The leading decimal integer of a text: blanks skipped, an optional sign, the digits; 0 when
// there is none. Values beyond the type's range saturate; nothing throws.
int32_t skypeIntValue(std::string_view text);
int64_t skypeInt64Value(std::string_view text);
// The same as an unsigned id: negative values give 0, large ones saturate.
uint32_t skypeUnsignedValue(std::string_view text);

// A Skype list ("a, b, c") split at every ", ", blanks around each part taken off; empty parts
// are left out.
std::vector<std::string> skypeListItems(std::string_view text);
// Case-insensitive comparison of two names: negative, 0 or positive.
int skypeCompareNames(std::string_view a, std::string_view b);

}  // namespace kite2
