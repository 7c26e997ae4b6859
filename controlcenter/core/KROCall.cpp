/*
 * Turns the keywords of Skype's call texts into the numbers a call record stores. Both lookups
 * need the whole keyword in the same case and give nullopt for an unknown one, so a caller can
 * leave the record as it was.
 */
#include "controlcenter/core/KROCall.h"

#include <utility>

namespace kro {

std::optional<int32_t> KROCall::statusCode(const std::string& keyword) {
  // LOCALHOLD shares the code of ONHOLD, so code that looks for held calls tests one value, 6,
  // whichever keyword came.
  static const std::pair<const char*, int32_t> table[] = {
      {"UNPLACED", kUnplaced}, {"ROUTING", kRouting}, {"EARLYMEDIA", kEarlyMedia}, {"FAILED", kFailed},
      {"RINGING", kRinging}, {"INPROGRESS", kInProgress}, {"ONHOLD", kOnHold}, {"LOCALHOLD", kOnHold},
      {"FINISHED", kFinished}, {"MISSED", kMissed}, {"REFUSED", kRefused}, {"BUSY", kBusy},
      {"CANCELLED", kCancelled}, {"VM_BUFFERING_GREETING", kVMBufferingGreeting},
      {"VM_PLAYING_GREETING", kVMPlayingGreeting}, {"VM_RECORDING", kVMRecording}, {"VM_UPLOADING", kVMUploading},
      {"VM_SENT", kVMSent}, {"VM_CANCELLED", kVMCancelled}, {"VM_FAILED", kVMFailed}};
  for (const auto& [name, code] : table) {
    if (keyword == name) return code;
  }
  return std::nullopt;
}

std::optional<int32_t> KROCall::typeBit(const std::string& keyword) {
  if (keyword == "INCOMING_PSTN") return kIncomingPSTN;
  if (keyword == "OUTGOING_PSTN") return kOutgoingPSTN;
  if (keyword == "INCOMING_P2P") return kIncomingP2P;
  if (keyword == "OUTGOING_P2P") return kOutgoingP2P;
  return std::nullopt;
}

}  // namespace kro
