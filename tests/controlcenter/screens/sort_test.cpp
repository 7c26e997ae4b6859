// The orders of calls, contacts and voicemails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/screens/sortFunctions.h"

using namespace screens;
using List = std::vector<std::string>;

namespace {

struct Pair {
  std::string a, b;
  int32_t expected;
};

// A comparison must give the opposite answer with its arguments swapped, or sorting breaks.
template <class Compare>
void expectPairs(Compare compare, const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs) {
    EXPECT_EQ(compare(p.a, p.b), p.expected) << p.a << " vs " << p.b;
    EXPECT_EQ(compare(p.b, p.a), -p.expected) << p.b << " vs " << p.a;
  }
}

CallMap callsWithStamps(const std::vector<std::pair<std::string, Text>>& stamps) {
  CallMap calls;
  for (const auto& [id, stamp] : stamps) {
    auto call = std::make_shared<callInfo>();
    call->setCallID(id);
    call->setTimestamp(stamp);
    calls[id] = call;
  }
  return calls;
}

}  // namespace

TEST(SortOrders, CallIDsByNumberGreatestFirst) {
  expectPairs(callIDSortFunc, {
                                  {"120", "98", -1},  // 98 is the greater text, 120 the greater number
                                  {"5", "6", 1},
                                  {"007", "7", 0},
                                  {"12abc", "11", -1},
                                  {"abc", "1", 1},  // no number counts as 0
                                  {"abc", "", 0},
                                  {"99999999999999999999", "9223372036854775807", 0},  // saturates
                                  {"9223372036854775807", "9223372036854775806", -1},
                              });
  List ids = {"98", "1200", "120", "3", "007", "7"};
  sortUsingFunction(ids, callIDSortFunc);
  EXPECT_EQ(ids, (List{"1200", "120", "98", "007", "7", "3"}));
}

TEST(SortOrders, CallsByTimestampNewestFirst) {
  const CallMap calls = callsWithStamps({
      {"1", "1700000000"},
      {"2", "1700000500"},
      {"3", "1600000000"},
      {"4", "1700000500"},
      {"5", std::nullopt},
      {"6", "999999999"},  // compared as text, a nine-digit stamp goes before ten-digit ones from "1"
  });
  const auto compare = [&](const std::string& a, const std::string& b) { return callSortFunc(a, b, calls); };
  expectPairs(compare, {
                           {"2", "1", -1},
                           {"1", "3", -1},
                           {"2", "4", 0},
                           {"3", "5", -1},        // no time stamp goes last
                           {"1", "missing", -1},  // no record goes last
                           {"5", "missing", 0},
                           {"6", "1", -1},
                       });
  EXPECT_EQ(sortedCallIDs(calls), (List{"6", "2", "4", "1", "3", "5"}));
  List byFunction = {"1", "2", "3", "4", "5", "6"};
  sortUsingFunction(byFunction, compare);
  EXPECT_EQ(byFunction, sortedCallIDs(calls));
}

TEST(SortOrders, VoicemailsByTimestampNewestFirst) {
  VoicemailMap voicemails;
  for (const auto& [id, stamp] : std::vector<std::pair<std::string, Text>>{
           {"10", "1700000000"}, {"11", "1700003600"}, {"12", std::string()}, {"13", "1690000000"}}) {
    auto vm = std::make_shared<vmInfo>();
    vm->setVmID(id);
    vm->setTimestamp(stamp);
    voicemails[id] = vm;
  }
  // The empty stamp is kept by a voicemail and compares as the least text.
  EXPECT_EQ(sortedVoicemailIDs(voicemails), (List{"11", "10", "13", "12"}));
  EXPECT_EQ(voicemailSortFunc("10", "gone", voicemails), -1);
}

TEST(SortOrders, ContactsByShownNameIgnoringCase) {
  ContactMap contacts;
  const auto add = [&](const std::string& handle, Text dispName, Text fullName) {
    auto c = std::make_shared<contactInfo>();
    c->setHandle(handle);
    c->setDispName(dispName);
    c->setFullName(fullName);
    contacts[handle] = c;
  };
  add("u1", "abel", std::nullopt);
  add("u2", "Bea", std::nullopt);
  add("u3", std::string(), "Carl Full");  // empty display name: the full name is shown
  add("u4", std::nullopt, std::nullopt);  // the handle is shown
  add("u5", "ABEL", std::nullopt);
  add("u6", "\xC3\x89mile", std::nullopt);  // "Émile"
  add("u7", "\xC3\xA9mile", std::nullopt);  // "émile"

  const auto compare = [&](const std::string& a, const std::string& b) { return contactSortFunc(a, b, contacts); };
  expectPairs(compare, {
                           {"u1", "u2", -1},  // small a before capital B
                           {"u1", "u5", 0},
                           {"u3", "u2", 1},
                           {"u4", "u3", 1},  // "u4" after "Carl Full"
                           {"u6", "u7", 0},  // case folding beyond ASCII
                           {"u2", "u6", -1},
                           {"u4", "nobody", -1},
                       });
  EXPECT_EQ(sortedContactHandles(contacts), (List{"u1", "u5", "u2", "u3", "u4", "u6", "u7"}));
  List byFunction = {"u1", "u2", "u3", "u4", "u5", "u6", "u7"};
  sortUsingFunction(byFunction, compare);
  EXPECT_EQ(byFunction, sortedContactHandles(contacts));
}
