// KAVRO Apps Uninstaller: one window that removes the recorder, the control center, kite.2, the
// driver of the virtual audio devices and two older applications. It asks for administrator
// rights once, quits each running application, deletes the applications with the user's own
// rights and removes the driver with administrator rights, showing one status line per step.
#pragma once

#include <string>

#include "platform/security/Authorization.h"
#include "setup/uninstaller/Hyperlink.h"

namespace uninstaller {

// The window's outlets, and the program around it.
class MainWindow {
 public:
  // A frame as the window system gives it: the origin at the bottom left, y growing upwards.
  struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
  };
  enum class Outlet { HomepageURL, TechSupportTitle, TechSupport };

  virtual ~MainWindow() = default;

  virtual void setHomepageURL(const Hyperlink& link) = 0;         // m_homepageURL, selectable
  virtual void setTechSupportTitle(const std::string& text) = 0;   // bold system font, 13, black
  virtual void setCustomerServiceURL(const Hyperlink& link) = 0;  // m_csURL, selectable
  // m_comment's text, redrawn at once (the removal runs without returning to the event loop).
  virtual void setComment(const std::string& text) = 0;
  virtual void removeFromWindow(Outlet outlet) = 0;
  virtual Frame windowFrame() const = 0;
  virtual void setWindowFrame(const Frame& frame, bool display, bool animate) = 0;
  // A push button added to m_view above its other views (frame in m_view, origin bottom left);
  // it calls onClose().
  virtual void addCloseButton(const Frame& frame, const std::string& title) = 0;
  // Ends the program with `status` once the controller has returned.
  virtual void terminate(int status) = 0;
};

class MainWindowController {
 public:
  struct Step {
    const char* statusKey;  // nullptr: no status text
    const char* path;
    const char* applicationName;
  };
  static constexpr const char* kExtensionPath = "/System/Library/Extensions/KAVRO.kext";

  explicit MainWindowController(MainWindow& window);
  ~MainWindowController();

  void awakeFromNib();
  void onUninstall();
  void onCancel();
  void onClose();

  // The removal steps, in order; each answers whether it removed what it had to.
  bool uninstallTovaCAP();
  bool uninstallKVH();
  bool uninstallKite2();
  bool uninstallVirtualDevice();
  bool uninstallOthers();

  bool holdsAuthorization() const { return m_auth != nullptr; }

 private:
  void showStatus(const char* key);
  bool uninstallApplication(const Step& step);
  void releaseAuthorization();

  MainWindow& m_window;
  security::AuthorizationRef m_auth = nullptr;
};

}  // namespace uninstaller
