// The process-wide Skype models that every SkypeManager shares, behind one lock (the manager's
// own files only).
#pragma once

#include <memory>
#include <mutex>

#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeContacts.h"
#include "console/skype/SkypeContactsGroup.h"
#include "console/skype/SkypeVMList.h"

namespace kite2::detail {

struct SkypeModels {
  // Taken by each parser rule and each worker step, and guarding the managers' refresh states.
  std::recursive_mutex lock;
  std::shared_ptr<SkypeContacts> g_contacts;
  std::shared_ptr<SkypeCallsList> m_SkypeCallsList;
  std::shared_ptr<SkypeContactsGroup> m_SkypeGroupList;
  std::shared_ptr<SkypeVMList> m_SkypeVMList;
};

SkypeModels& skypeModels();

using ModelsGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace kite2::detail
