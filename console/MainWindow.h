// kite.2's main window: its status line (an icon and a text). Closing the window hides it (kite.2
// keeps running); reopening the program shows it again.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <memory>

#include "console/MainWindowView.h"

namespace kite2 {

class SkypeController;

class MainWindow : public wxFrame, public MainWindowView {
 public:
  MainWindow();
  void setController(std::weak_ptr<SkypeController> controller) { m_controller = std::move(controller); }

  void setStatusText(const std::string& text) override;
  void setStatusIcon(const std::filesystem::path& image) override;
  bool isVisible() const override { return IsShown(); }
  void makeKeyAndOrderFront() override;
  void miniaturize() override { Iconize(true); }

  std::string statusText() const;

 private:
  wxStaticBitmap* m_imgStatus = nullptr;
  wxStaticText* m_textStatus = nullptr;
  std::weak_ptr<SkypeController> m_controller;
};

}  // namespace kite2
