#include "recorder/app/recFrame.h"

#include "recorder/app/recAppCore.h"

namespace recorder {

recFrame::recFrame(recAppCore& core, const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(360, 240)), m_core(core) {}

void recFrame::onDeviceChanged(bool withVirtual) { m_core.bindDevices(withVirtual); }

void recFrame::initControls() {
  if (m_core.settings.agcOn)
    m_core.enableAGC();
  else
    m_core.disableAGC();
}

}  // namespace recorder
