// The user's voicemails in the order of the answer to "SEARCH VOICEMAILS", new ones at the end.
// Every operation is atomic with respect to the others.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/skype/SkypeVM.h"

namespace kite2 {

class SkypeVMList {
 public:
  using List = std::vector<std::shared_ptr<SkypeVM>>;

  // Creates the list when there is none; a new voicemail for every id of the answer.
  void pharseVMIDandQueryinfo(const std::string& answer);
  // Keeps the voicemails the answer still names, appends the new ones, removes the rest. An
  // answer without ids empties the list.
  void pharseGroupIDandQueryinfoforUpdate(const std::string& answer);
  std::shared_ptr<SkypeVM> searchVM(uint32_t vmID) const;
  bool deleteItemFromList(uint32_t vmID);
  std::shared_ptr<SkypeVM> GetVMItembyIdx(size_t index) const;
  uint32_t GetVMIDbyIdx(size_t index) const;
  std::optional<std::string> GetVMHandlebyIdx(size_t index) const;
  size_t getVMCount() const;
  uint32_t getUnPlayedVMCount() const;       // status UNPLAYED
  uint32_t getNotDownloadedVMCount() const;  // status NOTDOWNLOADED
  uint32_t getPlayingVMCount() const;        // status PLAYING
  bool checkAllItemsUpdateOk() const;
  List getVMList() const;
  // Both empty the list and drop it; operations find nothing until the next fill makes one.
  void removeCallListsItem();
  void removeListsItem();

 private:
  uint32_t countWithStatus(int32_t status) const;

  mutable std::recursive_mutex m_lock;
  std::optional<List> m_VMList = List{};
};

}  // namespace kite2
