// Handset detection. (Detection arrives with the handsets; for now it knows the current handset.)
#pragma once

#include <memory>
#include <vector>

#include "controlcenter/core/KROObject.h"
#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneMonitor : public KROObject {
 public:
  void init() {}
  KROPhone* currentPhone() const { return m_CurrentPhone.get(); }
  // The handsets attached, in the order they were found. (Until detection exists: the current one.)
  std::vector<std::shared_ptr<KROPhone>> connectedPhones() const {
    if (!m_CurrentPhone) return {};
    return {m_CurrentPhone};
  }
  // Makes a handset current and posts "ActivePhoneChanged".
  void setCurrentPhone(std::shared_ptr<KROPhone> phone);

 private:
  std::shared_ptr<KROPhone> m_CurrentPhone;
};

}  // namespace kro
