// The toolkit for tests that put windows on the screen (under xvfb-run).
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdlib>
#include <memory>

namespace kavro::test {

// The toolkit, up for one test. Without a display it stays down (up() is false). The toolkit does
// not come up twice in one process in every respect (its renderer keeps widgets of the first
// start): tests of windows with table headers use ProcessToolkit instead.
class Toolkit {
 public:
  Toolkit() {
    if (!std::getenv("DISPLAY")) return;
    static char name[] = "kavro_tests";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    m_up = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
  }
  ~Toolkit() {
    if (m_up) wxEntryCleanup();
  }
  bool up() const { return m_up; }

 private:
  bool m_up = false;
};

// The toolkit, up from the first test that asks until the process's tests are over.
class ProcessToolkit : public testing::Environment {
 public:
  static bool up() {
    static ProcessToolkit* environment = [] {
      auto* made = new ProcessToolkit;
      testing::AddGlobalTestEnvironment(made);  // the framework tears it down after the last test
      return made;
    }();
    return environment->m_toolkit && environment->m_toolkit->up();
  }
  void TearDown() override { m_toolkit.reset(); }

 private:
  std::unique_ptr<Toolkit> m_toolkit = std::make_unique<Toolkit>();
};

// Lets the toolkit handle what is pending until the window is on the screen and painted.
inline void showOnScreen(wxWindow& window) {
  window.Show();
  for (int i = 0; i < 10000 && !window.IsShownOnScreen(); ++i) wxTheApp->Yield(true);
  window.Update();
  wxTheApp->Yield(true);
}

}  // namespace kavro::test
