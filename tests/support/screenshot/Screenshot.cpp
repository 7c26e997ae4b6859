#include "tests/support/screenshot/Screenshot.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <wx/app.h>

#include "tests/support/screenshot/Desktop.h"

namespace kavro::test {

std::filesystem::path screenshotFolder() { return KAVRO_SCREENSHOT_DIR; }

namespace {

// Draws the widget; false when the toolkit refused because its layout is still to be done (a
// window just shown, resized or changed is laid out on a later tick).
bool draw(GtkWidget* widget, cairo_t* context) {
  bool refused = false;
  const guint handler = g_log_set_handler(
      "Gtk", G_LOG_LEVEL_CRITICAL,
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &refused);
  gtk_widget_draw(widget, context);
  g_log_remove_handler("Gtk", handler);
  return !refused;
}

}  // namespace

wxImage screenshot(wxWindow& window, const std::string& name) {
  window.Show();
  window.Layout();
  GtkWidget* widget = window.GetHandle();
  if (!widget) return {};
  gtk_widget_realize(widget);

  // Under load the display may take a while to confirm a new size: give it a few seconds at most.
  cairo_surface_t* surface = nullptr;
  for (int attempt = 0; attempt < 300; ++attempt) {
    letTheToolkitRun();
    // The client area is a widget of its own where the window has one (a frame's lies below its
    // menu bar): once its size is the window's client size, the display has confirmed the size.
    GtkWidget* client = window.m_wxwindow ? window.m_wxwindow : widget;
    const wxSize wanted = window.GetClientSize();
    const bool confirmed =
        gtk_widget_get_allocated_width(client) == wanted.x && gtk_widget_get_allocated_height(client) == wanted.y;
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    if (width <= 1 || height <= 1 || (!confirmed && attempt < 200)) continue;
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    const bool drawn = draw(widget, context);  // the widgets' own drawing, paint handlers included
    cairo_destroy(context);
    if (drawn) break;
    cairo_surface_destroy(surface);
    surface = nullptr;
  }
  if (!surface) return {};
  cairo_surface_flush(surface);

  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  wxImage image(width, height);
  const unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(rows + size_t(y) * stride);
    for (int x = 0; x < width; ++x) image.SetRGB(x, y, (row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF);
  }
  cairo_surface_destroy(surface);

  std::filesystem::create_directories(screenshotFolder());
  const auto file = screenshotFolder() / (name + ".png");
  if (!image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) return {};
  return image;
}

bool hasContent(const wxImage& image) {
  if (!image.IsOk()) return false;
  const unsigned char* p = image.GetData();
  const size_t n = size_t(image.GetWidth()) * image.GetHeight() * 3;
  for (size_t i = 3; i < n; ++i)
    if (p[i] != p[i % 3]) return true;
  return false;
}

}  // namespace kavro::test
