#include "setup/uninstaller/MainWindowFrame.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "platform/foundation/Bundle.h"
#include "setup/common/DeviceNAWindowDialog.h"
#include "setup/common/SetupApp.h"

namespace uninstaller {

namespace {

wxString localized(const char* key) { return setup::toWx(foundation::Bundle::main().localizedString(key, "", "")); }

void call(const std::function<void()>& action) {
  if (action) action();
}

void showLink(wxHyperlinkCtrl* control, const Hyperlink& link) {
  control->SetLabel(setup::toWx(link.text));
  control->SetURL(setup::toWx(link.link));
  control->SetNormalColour(*wxBLUE);
  control->SetVisitedColour(*wxBLUE);
  control->SetFont(control->GetFont().Underlined());
  control->SetSize(control->GetBestSize());
}

int screenHeight() { return wxDisplay(0u).GetGeometry().GetHeight(); }

}  // namespace

MainWindowFrame::MainWindowFrame()
    : wxFrame(nullptr, wxID_ANY, localized("WINDOW_TITLE"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) {
  SetClientSize(kWidth, kHeight);
  m_view = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(kWidth, kHeight));
  const int left = 20, width = kWidth - 2 * left;
  // Upper half.
  m_actionHint = new wxStaticText(m_view, wxID_ANY, localized("ACTION_HINT"), wxPoint(left, 8), wxSize(width, 36));
  m_actionHint->Wrap(width);
  m_comment = new wxStaticText(m_view, wxID_ANY, wxString(), wxPoint(left, 46), wxSize(width, 18),
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  m_csURL = new wxHyperlinkCtrl(m_view, wxID_ANY, " ", " ", wxPoint(left, 66));
  // Lower half.
  m_homepageURL = new wxHyperlinkCtrl(m_view, wxID_ANY, " ", " ", wxPoint(left, 128));
  m_techSupportTitle =
      new wxStaticText(m_view, wxID_ANY, wxString(), wxPoint(left, 150), wxSize(width, 22), wxST_NO_AUTORESIZE);
  m_techSupport = new wxStaticText(m_view, wxID_ANY, localized("TECHSUPPORT_TEXT"), wxPoint(left, 174),
                                   wxSize(width, 32));
  m_techSupport->Wrap(width);
  m_buttonCancel = new wxButton(m_view, wxID_CANCEL, localized("CANCEL"), wxPoint(kWidth - 215, 208), wxSize(95, 25));
  m_buttonUninstall = new wxButton(m_view, wxID_ANY, localized("UNINSTALL"), wxPoint(kWidth - 115, 208),
                                   wxSize(95, 25));
  m_buttonUninstall->SetDefault();

  m_buttonUninstall->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { call(onUninstall); });
  m_buttonCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { call(onCancel); });
  // The close box ends the program as Cancel does.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { call(onCancel); });
  Centre();
}

void MainWindowFrame::setHomepageURL(const Hyperlink& link) { showLink(m_homepageURL, link); }

void MainWindowFrame::setTechSupportTitle(const std::string& text) {
  m_techSupportTitle->SetFont(wxFont(wxFontInfo(13).Bold()));
  m_techSupportTitle->SetForegroundColour(*wxBLACK);
  m_techSupportTitle->SetLabel(setup::toWx(text));
}

void MainWindowFrame::setCustomerServiceURL(const Hyperlink& link) { showLink(m_csURL, link); }

void MainWindowFrame::setComment(const std::string& text) {
  m_comment->SetLabel(setup::toWx(text));
  m_comment->Update();  // shown now: the removal does not return to the event loop between steps
}

wxWindow* MainWindowFrame::outlet(Outlet which) const {
  switch (which) {
    case Outlet::HomepageURL:
      return m_homepageURL;
    case Outlet::TechSupportTitle:
      return m_techSupportTitle;
    case Outlet::TechSupport:
      return m_techSupport;
  }
  return nullptr;
}

void MainWindowFrame::removeFromWindow(Outlet which) {
  if (wxWindow* view = outlet(which)) view->Destroy();
  switch (which) {
    case Outlet::HomepageURL:
      m_homepageURL = nullptr;
      break;
    case Outlet::TechSupportTitle:
      m_techSupportTitle = nullptr;
      break;
    case Outlet::TechSupport:
      m_techSupport = nullptr;
      break;
  }
}

// Frames are the window's content, in screen coordinates with the origin at the bottom left.
MainWindow::Frame MainWindowFrame::windowFrame() const {
  const wxPoint topLeft = GetClientAreaOrigin() + GetPosition();
  const wxSize size = GetClientSize();
  return {double(topLeft.x), double(screenHeight() - topLeft.y - size.y), double(size.x), double(size.y)};
}

void MainWindowFrame::setWindowFrame(const Frame& frame, bool display, bool) {
  const int top = screenHeight() - int(frame.y + frame.height);
  SetClientSize(int(frame.width), int(frame.height));
  m_view->SetSize(int(frame.width), int(frame.height));
  Move(int(frame.x), top - GetClientAreaOrigin().y);
  if (display) Update();
}

void MainWindowFrame::addCloseButton(const Frame& frame, const std::string& title) {
  const int top = GetClientSize().y - int(frame.y + frame.height);
  auto* button = new wxButton(m_view, wxID_CLOSE, setup::toWx(title), wxPoint(int(frame.x), top),
                              wxSize(int(frame.width), int(frame.height)));
  button->Raise();
  button->SetFocus();
  button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { call(onClose); });
}

void MainWindowFrame::terminate(int status) {
  setup::exitWith(status);
  Destroy();
}

}  // namespace uninstaller
