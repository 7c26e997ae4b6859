#include "console/MainWindow.h"

#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "console/SkypeController.h"
#include "platform/ui/Windows.h"

namespace kite2 {

namespace {
constexpr int kIconSize = 32;
}

MainWindow::MainWindow() : wxFrame(nullptr, wxID_ANY, "kite.2", wxDefaultPosition, wxSize(420, 120)) {
  auto* panel = new wxPanel(this);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  m_imgStatus = new wxStaticBitmap(panel, wxID_ANY, wxBitmap(kIconSize, kIconSize));
  m_textStatus = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  line->Add(m_imgStatus, 0, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  line->Add(m_textStatus, 1, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  panel->SetSizer(line);

  Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
    if (event.IsIconized())
      if (auto controller = m_controller.lock()) controller->windowWillMiniaturize();
    event.Skip();
  });
  // kite.2 stays when its window closes: the window is only hidden.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    if (auto controller = m_controller.lock()) controller->windowWillClose();
    Hide();
    event.Veto();
  });
  ui::quitOnCtrlQ(*this);
}

void MainWindow::setStatusText(const std::string& text) {
  m_textStatus->SetLabel(wxString::FromUTF8(text.data(), text.size()));
  Layout();
}

void MainWindow::setStatusIcon(const std::filesystem::path& image) {
  wxImage picture;
  if (!picture.LoadFile(wxString::FromUTF8(image.string()))) return;  // the previous icon stays
  m_imgStatus->SetBitmap(wxBitmap(picture.Rescale(kIconSize, kIconSize)));
}

void MainWindow::makeKeyAndOrderFront() {
  Show();
  Raise();
}

std::string MainWindow::statusText() const {
  const wxString label = m_textStatus->GetLabel();
  const wxScopedCharBuffer utf8 = label.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

}  // namespace kite2
