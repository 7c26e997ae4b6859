#include "console/skype/SkypeCall.h"

namespace kite2 {

bool SkypeCall::isComplete() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_CallType != -1 && m_CallStatus != -1 && m_Partner_handle.has_value();
}

}  // namespace kite2
