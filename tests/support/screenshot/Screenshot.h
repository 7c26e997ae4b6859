// Pictures of windows for review: a test opens a window with representative data and keeps its
// picture in the build folder (screenshots/<name>.png). The picture is drawn from the window's
// own widgets into memory rather than read back from the display, so other windows on a shared
// display cannot cover it and a window the display has not mapped yet is drawn all the same.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include <filesystem>
#include <string>

namespace kavro::test {

// The folder the pictures are kept in.
std::filesystem::path screenshotFolder();

// Shows the window, draws it and saves the picture as <folder>/<name>.png; returns the picture
// (not ok when the window has no size or the file could not be written).
wxImage screenshot(wxWindow& window, const std::string& name);

// Whether the picture is more than one colour (something was drawn).
bool hasContent(const wxImage& image);

}  // namespace kavro::test
