/*
 * Turns Skype's voicemail type and status texts into the numeric codes that vmInfo stores, by
 * keyword tables tried from the top down.
 */
#include "controlcenter/screens/vmInfo.h"

namespace screens {

namespace {

// A text that names VMTYPE_UNKNOWN gets 4, which differs from the -1 for a text with none of these
// keywords.
constexpr Keyword kVoicemailTypes[] = {
    {"VMTYPE_INCOMING", 0},         {"VMTYPE_OUTGOING", 1}, {"VMTYPE_DEFAULT_GREETING", 2},
    {"VMTYPE_CUSTOM_GREETING", 3},  {"VMTYPE_UNKNOWN", 4},
};

// Order matters: "UNPLAYED" contains "PLAYED" and is tested first.
constexpr Keyword kVoicemailStatuses[] = {
    {"NOTDOWNLOADED", 0}, {"DOWNLOADING", 1}, {"UNPLAYED", 2}, {"BUFFERING", 3},
    {"PLAYING", 4},       {"PLAYED", 5},      {"BLANK", 6},    {"RECORDING", 7},
    {"RECORDED", 8},      {"UPLOADING", 9},   {"UPLOADED", 10}, {"DELETING", 11},
    {"FAILED", 12},       {"UNKNOWN", 13},
};

}  // namespace

int32_t vmInfo::typeFromString(std::string_view text) {
  return codeOfKeywordIn(text, kVoicemailTypes, kUnknownCode);
}

int32_t vmInfo::statusFromString(std::string_view text) {
  return codeOfKeywordIn(text, kVoicemailStatuses, kUnknownCode);
}

}  // namespace screens
