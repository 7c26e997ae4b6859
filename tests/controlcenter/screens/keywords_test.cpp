// Keyword-to-code maps of the screen records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/contactInfo.h"
#include "controlcenter/screens/groupInfo.h"
#include "controlcenter/screens/vmInfo.h"

using namespace screens;

namespace {

struct Case {
  std::string text;
  int32_t code;
};

void expectCodes(int32_t (*matcher)(std::string_view), const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(matcher(c.text), c.code) << '"' << c.text << '"';
}

constexpr int32_t kUnknownCall = callInfo::kUnknownCode;
constexpr int32_t kUnknownVoicemail = vmInfo::kUnknownCode;

}  // namespace

TEST(CallKeywords, TypesBySubstring) {
  expectCodes(callInfo::typeFromString, {
                                            {"INCOMING_PSTN", 0},
                                            {"OUTGOING_PSTN", 1},
                                            {"INCOMING_P2P", 2},
                                            {"OUTGOING_P2P", 3},
                                            {"CALL 42 TYPE OUTGOING_P2P", 3},
                                            {"incoming_p2p", kUnknownCall},
                                            {"", kUnknownCall},
                                        });
}

TEST(CallKeywords, StatusesBySubstringInTableOrder) {
  expectCodes(callInfo::statusFromString, {
                                              {"UNPLACED", 0},
                                              {"ROUTING", 1},
                                              {"EARLYMEDIA", 2},
                                              {"FAILED", 3},
                                              {"RINGING", 4},
                                              {"INPROGRESS", 5},
                                              {"ONHOLD", 6},
                                              {"REMOTEHOLD", 6},
                                              {"LOCALHOLD", 6},
                                              {"FINISHED", 7},
                                              {"MISSED", 8},
                                              {"REFUSED", 9},
                                              {"BUSY", 10},
                                              {"CANCELLED", 11},
                                              {"TRANSFERRING", 12},
                                              {"TRANSFERRED", 13},
                                              {"VM_BUFFERING_GREETING", 14},
                                              {"VM_PLAYING_GREETING", 15},
                                              {"VM_RECORDING", 16},
                                              {"VM_UPLOADING", 17},
                                              {"VM_SENT", 18},
                                              {"WAITING_REDIAL_COMMAND", 21},
                                              {"REDIAL_PENDING", 22},
                                              // An earlier keyword inside a later one wins.
                                              {"VM_FAILED", 3},
                                              {"VM_CANCELLED", 11},
                                              {"CALL 7 STATUS RINGING", 4},
                                              {"Ringing", kUnknownCall},
                                              {"UNKNOWN", kUnknownCall},
                                              {"", kUnknownCall},
                                          });
}

TEST(ContactKeywords, OnlineStatusesByWholeText) {
  expectCodes(contactInfo::statusFromString, {
                                                 {"ONLINE", 5},
                                                 {"AWAY", 0},
                                                 {"NA", 3},
                                                 {"DND", 1},
                                                 {"SKYPEME", 6},
                                                 {"SKYPEOUT", 7},
                                                 {"INVISIBLE", 2},
                                                 {"OFFLINE", 4},
                                                 {"UNKNOWN", 4},
                                                 {"ONLINE ", 4},
                                                 {"NAME", 4},
                                                 {"online", 4},
                                                 {"", 4},
                                             });
}

TEST(GroupKeywords, TypesBySubstringWithCustomAsFallback) {
  expectCodes(groupInfo::typeFromString, {
                                             {"ALL_USERS", 0},
                                             {"ALL_FRIENDS", 1},
                                             {"SKYPE_FRIENDS", 2},
                                             {"SKYPEOUT_FRIENDS", 3},
                                             {"ONLINE_FRIENDS", 4},
                                             {"UNKNOWN_OR_PENDINGAUTH_FRIENDS", 5},
                                             {"RECENTLY_CONTACTED_USERS", 6},
                                             {"USERS_WAITING_MY_AUTHORIZATION", 7},
                                             {"USERS_AUTHORIZED_BY_ME", 8},
                                             {"USERS_BLOCKED_BY_ME", 9},
                                             {"UNGROUPED_FRIENDS", 10},
                                             {"CUSTOM_GROUP", 11},
                                             {"SHARED_GROUP", 11},
                                             {"PROPOSED_SHARED_GROUP", 11},
                                             {"", 11},
                                         });
}

TEST(VoicemailKeywords, TypesBySubstring) {
  expectCodes(vmInfo::typeFromString, {
                                          {"VMTYPE_INCOMING", 0},
                                          {"VMTYPE_OUTGOING", 1},
                                          {"VMTYPE_DEFAULT_GREETING", 2},
                                          {"VMTYPE_CUSTOM_GREETING", 3},
                                          {"VMTYPE_UNKNOWN", 4},
                                          {"INCOMING", kUnknownVoicemail},
                                          {"", kUnknownVoicemail},
                                      });
}

TEST(VoicemailKeywords, StatusesBySubstringInTableOrder) {
  expectCodes(vmInfo::statusFromString, {
                                            {"NOTDOWNLOADED", 0},
                                            {"DOWNLOADING", 1},
                                            {"UNPLAYED", 2},
                                            {"BUFFERING", 3},
                                            {"PLAYING", 4},
                                            {"PLAYED", 5},
                                            {"BLANK", 6},
                                            {"RECORDING", 7},
                                            {"RECORDED", 8},
                                            {"UPLOADING", 9},
                                            {"UPLOADED", 10},
                                            {"DELETING", 11},
                                            {"FAILED", 12},
                                            {"UNKNOWN", 13},
                                            {"VOICEMAIL 3 STATUS PLAYED", 5},
                                            {"played", kUnknownVoicemail},
                                            {"", kUnknownVoicemail},
                                        });
}
