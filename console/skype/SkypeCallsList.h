// The call history: every call Skype lists, in the order of its answer (descending id, newest
// first), and three views rebuilt by sortAllCalls (incoming, outgoing, missed) that share its
// entries. Filled from "SEARCH CALLS" answers and completed by the parser. Every operation is
// atomic with respect to the others.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/skype/SkypeCall.h"

namespace kite2 {

class SkypeCallsList {
 public:
  using List = std::vector<std::shared_ptr<SkypeCall>>;

  SkypeCallsList() = default;  // initwithCallLists: four empty lists

  void removeCallListsItem();
  // Replaces the history with a new entry for every id of the answer.
  void pharseCallIdandQueryinfo(const std::string& answer);
  // Keeps the entries the answer still names, adds the new ids where they belong and removes the
  // rest; the number removed. An answer without ids empties the history.
  uint32_t pharseCallIdandQueryinfoforUpdate(const std::string& answer);
  void sortAllCalls();

  bool setAllCallList_ItemStatusbyCallID(uint32_t callID, int32_t status);
  bool setAllCallList_ItemTypebyCallID(uint32_t callID, int32_t type);
  bool setAllCallList_ItemHandlebyCallID(uint32_t callID, const std::optional<std::string>& handle);
  bool setAllCallList_ItemConfIDbyCallID(uint32_t callID, int32_t confID);
  bool setAllCallList_ItemParticipantsCountbyCallID(uint32_t callID, int32_t count);

  std::shared_ptr<SkypeCall> getSkypeCallformAllCallList(uint32_t callID) const;
  // Where a new id keeps the descending order.
  uint32_t SearchPosformAllCallList(uint32_t callID) const;
  bool checkAllItemsUpdateOk() const;
  uint32_t getAllCallListIDbyIndex(size_t index) const;
  std::optional<std::string> getAllCallListHandlebyIndex(size_t index) const;
  size_t getAllCallListCount() const;

  List getAllCallArray() const;
  List getIncomingCallArray() const;
  List getOutgoingCallArray() const;
  List getMissedCallArray() const;

 private:
  // Binary search over the descending history: whether found, and the last index probed.
  std::pair<bool, int> binarySearch(uint32_t callID) const;
  std::shared_ptr<SkypeCall> find(uint32_t callID) const;
  bool withCall(uint32_t callID, const std::function<void(SkypeCall&)>& change);
  void clear();

  mutable std::recursive_mutex m_lock;
  List m_allCallList;
  List m_IncomingCallList;
  List m_OutcomingCallList;
  List m_MissedCallList;
};

}  // namespace kite2
