// The uninstaller's window on the toolkit. Its views are placed from the top, in two halves of
// 120 pixels: the hint, the status line and the customer-service link above; the home-page link,
// the support block and the Uninstall and Cancel buttons below, which the window loses when it
// shrinks to its upper half for the removal. Fixed texts come from the string table
// ("WINDOW_TITLE", "ACTION_HINT", "TECHSUPPORT_TEXT", "UNINSTALL", "CANCEL").
#pragma once

#include <wx/frame.h>

#include <functional>

#include "setup/uninstaller/MainWindowController.h"

class wxButton;
class wxHyperlinkCtrl;
class wxPanel;
class wxStaticText;

namespace uninstaller {

class MainWindowFrame : public wxFrame, public MainWindow {
 public:
  static constexpr int kWidth = 460;
  static constexpr int kHeight = 240;

  MainWindowFrame();

  std::function<void()> onUninstall, onCancel, onClose;

  void setHomepageURL(const Hyperlink& link) override;
  void setTechSupportTitle(const std::string& text) override;
  void setCustomerServiceURL(const Hyperlink& link) override;
  void setComment(const std::string& text) override;
  void removeFromWindow(Outlet outlet) override;
  Frame windowFrame() const override;
  void setWindowFrame(const Frame& frame, bool display, bool animate) override;
  void addCloseButton(const Frame& frame, const std::string& title) override;
  void terminate(int status) override;

 private:
  wxWindow* outlet(Outlet which) const;

  wxPanel* m_view = nullptr;
  wxStaticText* m_actionHint = nullptr;
  wxStaticText* m_comment = nullptr;
  wxHyperlinkCtrl* m_csURL = nullptr;
  wxHyperlinkCtrl* m_homepageURL = nullptr;
  wxStaticText* m_techSupportTitle = nullptr;
  wxStaticText* m_techSupport = nullptr;
  wxButton* m_buttonUninstall = nullptr;
  wxButton* m_buttonCancel = nullptr;
};

}  // namespace uninstaller
