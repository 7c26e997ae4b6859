#include "tests/support/screenshot/Desktop.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <vector>

namespace kavro::test {

void letTheToolkitRun() {
  bool due = false;
  const guint timer = g_timeout_add(
      10, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &due);
  g_main_context_iteration(nullptr, TRUE);
  if (!due) g_source_remove(timer);
  for (int more = 0; more < 100 && g_main_context_pending(nullptr); ++more) g_main_context_iteration(nullptr, FALSE);
  if (wxTheApp) wxTheApp->Yield(true);
}

bool letTheToolkitRunUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 1000; ++round) {
    if (done()) return true;
    letTheToolkitRun();
  }
  return done();
}

bool shownInItsFrame(wxWindow& window) {
  wxWindow* top = wxGetTopLevelParent(&window);
  if (!top) return false;
  top->Show();
  top->Raise();
  return letTheToolkitRunUntil([top] {
    GtkWidget* widget = top->GetHandle();
    GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!own || !gdk_window_is_viewable(own)) return false;
    // A manager marks each window it manages (also one without decorations).
    GdkAtom type{};
    gint format = 0, length = 0;
    guchar* state = nullptr;
    if (!gdk_property_get(own, gdk_atom_intern_static_string("WM_STATE"), GDK_NONE, 0, 2, FALSE, &type, &format,
                          &length, &state))
      return false;
    g_free(state);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    const int decorations = frame.height - gdk_window_get_height(own);
    // The toolkit counts the manager's frame in the window's size.
    return top->GetSize().y - top->GetClientSize().y == decorations;
  });
}

bool shownWhole(wxWindow& control) {
  if (!control.IsShownOnScreen()) return false;
  const wxRect own(control.GetScreenPosition(), control.GetSize());
  const wxSize best = control.GetBestSize();
  if (own.width < best.x || own.height < best.y) return false;
  for (wxWindow* outer = control.GetParent(); outer; outer = outer->GetParent()) {
    if (!wxRect(outer->ClientToScreen(wxPoint(0, 0)), outer->GetClientSize()).Contains(own)) return false;
    if (outer->IsTopLevel()) break;
  }
  return true;
}

namespace {

// Whether the pointer is over the window's own top-level window, not over another one that
// covers it (a window still going away, one the manager put on top).
bool pointerOverItsWindow(wxWindow& window) {
  wxWindow* top = wxGetTopLevelParent(&window);
  GtkWidget* widget = top ? top->GetHandle() : nullptr;
  GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkWindow* under = pointer ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr;
  return own && under && gdk_window_get_toplevel(under) == gdk_window_get_toplevel(own);
}

}  // namespace

bool movePointerTo(wxWindow& window, wxPoint at) {
  const wxPoint target = window.ClientToScreen(at);
  wxUIActionSimulator pointer;
  if (!pointer.MouseMove(target)) return false;
  return letTheToolkitRunUntil([&] {
    // The window may still move (the manager places it): the point follows it.
    const wxPoint now = window.ClientToScreen(at);
    if (now != target && !pointer.MouseMove(now)) return false;
    return wxGetMousePosition() == window.ClientToScreen(at) && pointerOverItsWindow(window);
  });
}

bool movePointerOver(wxWindow& window) {
  const wxSize size = window.GetClientSize();
  return movePointerTo(window, {size.x / 2, size.y / 2});
}

bool click(wxWindow& window) {
  const wxSize size = window.GetClientSize();
  return clickAt(window, {size.x / 2, size.y / 2});
}

bool clickAt(wxWindow& window, wxPoint at) {
  // A test's clicks follow each other faster than a person's: each one is a click of its own,
  // never the second half of a double click.
  gdk_display_set_double_click_time(gdk_display_get_default(), 0);
  if (!movePointerTo(window, at)) return false;
  // The release reaches the window or one of its children (a window that takes no input gets none).
  bool released = false;
  const auto heard = [&released](wxMouseEvent& event) {
    released = true;
    event.Skip();
  };
  std::vector<wxWindow*> parts{&window};
  for (size_t i = 0; i < parts.size(); ++i)
    for (wxWindow* child : parts[i]->GetChildren())
      if (!child->IsTopLevel()) parts.push_back(child);
  for (wxWindow* part : parts) part->Bind(wxEVT_LEFT_UP, heard);
  wxUIActionSimulator pointer;
  const bool clicked = pointer.MouseClick();
  // Once the display has answered, the press and release it sent are queued here: handle them.
  gdk_display_sync(gdk_display_get_default());
  letTheToolkitRun();
  const bool handled = !window.IsEnabled() || letTheToolkitRunUntil([&] { return released; });
  for (wxWindow* part : parts) part->Unbind(wxEVT_LEFT_UP, heard);
  return clicked && handled;
}

bool clickOn(wxWindow& window, const std::function<bool()>& clicked) {
  if (!movePointerOver(window)) return false;
  wxUIActionSimulator pointer;
  return pointer.MouseClick() && letTheToolkitRunUntil(clicked);
}

}  // namespace kavro::test
