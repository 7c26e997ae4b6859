// Skype keywords to the console's numbers, time stamps, and the reading of numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "console/skype/SkypeConversions.h"

using namespace kite2;

namespace {

TEST(SkypeConversions, EveryTableExactAndCaseSensitive) {
  struct Case {
    int32_t (*convert)(SkypeText);
    const char* text;
    int32_t number;
  } cases[] = {
      {TextToSkypeCallProgress, "UNPLACED", 0},    {TextToSkypeCallProgress, "ROUTING", 1},
      {TextToSkypeCallProgress, "EARLYMEDIA", 2},  {TextToSkypeCallProgress, "FAILED", 3},
      {TextToSkypeCallProgress, "RINGING", 4},     {TextToSkypeCallProgress, "INPROGRESS", 5},
      {TextToSkypeCallProgress, "LOCALHOLD", 7},   {TextToSkypeCallProgress, "REMOTEHOLD", 8},
      {TextToSkypeCallProgress, "FINISHED", 9},    {TextToSkypeCallProgress, "MISSED", 10},
      {TextToSkypeCallProgress, "REFUSED", 11},    {TextToSkypeCallProgress, "BUSY", 12},
      {TextToSkypeCallProgress, "CANCELLED", 13},  {TextToSkypeCallProgress, "ONHOLD", -1},
      {TextToSkypeCallProgress, "ringing", -1},    {TextToSkypeCallProgress, "RINGING ", -1},
      {TextToSkypeCallType, "INCOMING_PSTN", 0},   {TextToSkypeCallType, "OUTGOING_PSTN", 1},
      {TextToSkypeCallType, "INCOMING_P2P", 2},    {TextToSkypeCallType, "OUTGOING_P2P", 3},
      {TextToSkypeCallType, "P2P", -1},            {TextToSkypeOnlineStatus, "OFFLINE", 0},
      {TextToSkypeOnlineStatus, "ONLINE", 1},      {TextToSkypeOnlineStatus, "SKYPEME", 2},
      {TextToSkypeOnlineStatus, "AWAY", 3},        {TextToSkypeOnlineStatus, "NA", 4},
      {TextToSkypeOnlineStatus, "DND", 5},         {TextToSkypeOnlineStatus, "INVISIBLE", 6},
      {TextToSkypeOnlineStatus, "LOGGEDOUT", 7},   {TextToSkypeOnlineStatus, "online", -1},
      {TextToSkypeOnlineStatus, "SKYPEOUT", -1},   {TextToSkypeConnectionStatus, "OFFLINE", 0},
      {TextToSkypeConnectionStatus, "CONNECTING", 1}, {TextToSkypeConnectionStatus, "PAUSING", 2},
      {TextToSkypeConnectionStatus, "ONLINE", 3},  {TextToSkypeConnectionStatus, "LOGGEDOUT", 4},
      {TextToSkypeBuddyStatus, "0", 0},            {TextToSkypeBuddyStatus, "3", 3},
      {TextToSkypeBuddyStatus, "03", -1},          {TextToSkypeBuddyStatus, "4", -1},
      {TextToVMStatus, "NOTDOWNLOADED", 0},        {TextToVMStatus, "DOWNLOADING", 1},
      {TextToVMStatus, "UNPLAYED", 2},             {TextToVMStatus, "BUFFERING", 3},
      {TextToVMStatus, "PLAYING", 4},              {TextToVMStatus, "PLAYED", 5},
      {TextToVMStatus, "BLANK", 6},                {TextToVMStatus, "RECORDING", 7},
      {TextToVMStatus, "RECORDED", 8},             {TextToVMStatus, "UPLOADING", 9},
      {TextToVMStatus, "UPLOADED", 10},            {TextToVMStatus, "DELETING", 11},
      {TextToVMStatus, "FAILED", 12},              {TextToVMStatus, "", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.text), c.number) << c.text;
  for (auto convert : {TextToSkypeCallProgress, TextToSkypeCallType, TextToSkypeOnlineStatus,
                       TextToSkypeConnectionStatus, TextToSkypeBuddyStatus, TextToVMStatus})
    EXPECT_EQ(convert(std::nullopt), -1);

  // The way back, for "SET USERSTATUS": 0 to 6 only.
  for (int32_t n = 0; n <= 6; ++n) EXPECT_EQ(TextToSkypeOnlineStatus(SkypeOnlineStatusText(n)), n);
  EXPECT_EQ(SkypeOnlineStatusText(7), std::nullopt);
  EXPECT_EQ(SkypeOnlineStatusText(-1), std::nullopt);
}

TEST(SkypeConversions, TimeStampsBreakDownInTheLocalZone) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  struct Case {
    const char* zone;
    SkypeText text;
    SkypeDate date;
  } cases[] = {
      {"UTC0", "0", {0, 1970, 1, 1, 0, 0, 0}},
      {"EST5", "0", {0, 1969, 12, 31, 19, 0, 0}},  // five hours west
      {"UTC0", "1767603600", {1767603600, 2026, 1, 5, 9, 0, 0}},
      {"UTC0", std::nullopt, {0, 1970, 1, 1, 0, 0, 0}},
      {"UTC0", "soon", {0, 1970, 1, 1, 0, 0, 0}},
      {"UTC0", "86400 and more", {86400, 1970, 1, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(unixTimestampToDATE(c.text), c.date) << c.zone << " " << c.text.value_or("(none)");
  }
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(SkypeConversions, NumbersReadWithoutThrowing) {
  struct Case {
    const char* text;
    int32_t value;
    uint32_t id;
  } cases[] = {
      {"12", 12, 12},
      {"  12abc", 12, 12},
      {"-5", -5, 0},
      {"+7", 7, 7},
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"99999999999999999999999", INT32_MAX, UINT32_MAX},
      {"-99999999999999999999999", INT32_MIN, 0},
      {"4294967296", INT32_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skypeIntValue(c.text), c.value) << c.text;
    EXPECT_EQ(skypeUnsignedValue(c.text), c.id) << c.text;
  }
  EXPECT_EQ(skypeListItems("12, 15, 20"), (std::vector<std::string>{"12", "15", "20"}));
  EXPECT_EQ(skypeListItems("a,b, , c "), (std::vector<std::string>{"a,b", "c"}));
  EXPECT_TRUE(skypeListItems(" ").empty());
  EXPECT_TRUE(skypeListItems("").empty());
}

}  // namespace
