// The About window: the program's icon and name, the software version and the handset's firmware
// version. Closing it hides it.
#pragma once

#include <wx/frame.h>
#include <wx/stattext.h>

#include "console/VersionController.h"
#include "platform/foundation/Bundle.h"

namespace kite2 {

class VersionWindow : public wxFrame, public VersionController {
 public:
  explicit VersionWindow(const foundation::Bundle& bundle);

  void showWindow() override;
  void updateFwVersion(const std::string& version) override;

  std::string softwareVersionText() const;
  std::string firmwareVersionText() const;

 private:
  const foundation::Bundle m_bundle;
  wxStaticText* m_labelSwVersion = nullptr;
  wxStaticText* m_labelFwVersion = nullptr;
};

}  // namespace kite2
