// Helpers of the tests that put windows on the screen (under xvfb-run): the toolkit up for one
// test, and screenshots kept in the build folder for review.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

// Shows the window, lets the toolkit draw it, and keeps its picture in the build folder
// (KAVRO_SCREENSHOT_DIR/<name>.png) for review. Returns the picture.
inline wxImage screenshot(wxWindow* window, const std::string& name) {
  window->Show();
  window->Raise();
  for (int i = 0; i < 5; ++i) {
    wxTheApp->Yield(true);
    window->Refresh();
    window->Update();
  }
  wxWindowDC source(window);
  const wxSize size = window->GetSize();
  wxBitmap bitmap(size);
  {
    wxMemoryDC picture(bitmap);
    picture.Blit(0, 0, size.x, size.y, &source, 0, 0);
  }
  std::filesystem::create_directories(KAVRO_SCREENSHOT_DIR);
  const std::string file = std::string(KAVRO_SCREENSHOT_DIR) + "/" + name + ".png";
  bitmap.SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
  return bitmap.ConvertToImage();
}

// Whether the picture is more than one colour (something was drawn).
inline bool hasContent(const wxImage& image) {
  if (!image.IsOk()) return false;
  const unsigned char* p = image.GetData();
  const size_t n = size_t(image.GetWidth()) * image.GetHeight() * 3;
  for (size_t i = 3; i < n; ++i)
    if (p[i] != p[i % 3]) return true;
  return false;
}

}  // namespace kavro::test
