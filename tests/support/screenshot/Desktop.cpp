#include "tests/support/screenshot/Desktop.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdio>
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

namespace {

bool runRoundsUntil(int rounds, const std::function<bool()>& done) {
  for (int round = 0; round < rounds; ++round) {
    if (done()) return true;
    letTheToolkitRun();
  }
  return done();
}

}  // namespace

bool letTheToolkitRunUntil(const std::function<bool()>& done) { return runRoundsUntil(1000, done); }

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
    // The toolkit counts the manager's frame in the window's size. (Its client size leaves out
    // more than the frame: a menu bar, a tool bar or a status bar lies between the two.)
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    return top->GetSize() == wxSize(frame.width, frame.height);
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

bool typeKey(wxWindow& window, int key, int modifiers) {
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&window));
  if (!top || !top->GetHandle()) return false;
  // The window manager hands the focus over; the keys go where it is.
  gtk_window_present(GTK_WINDOW(top->GetHandle()));
  if (!letTheToolkitRunUntil([top] { return top->IsActive(); })) return false;
  wxUIActionSimulator keyboard;
  if (!keyboard.Char(key, modifiers)) return false;
  gdk_display_sync(gdk_display_get_default());
  for (int round = 0; round < 10; ++round) letTheToolkitRun();
  return true;
}

bool clickOn(wxWindow& window, const std::function<bool()>& clicked) {
  if (!movePointerOver(window)) return false;
  wxUIActionSimulator pointer;
  return pointer.MouseClick() && letTheToolkitRunUntil(clicked);
}

namespace {

// The point of the screen at the widget's top left corner.
wxPoint originOf(GtkWidget* widget) {
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  if (gtk_widget_get_has_window(widget)) return {x, y};
  // A widget without a window of its own is placed in its parent's window.
  GtkAllocation area{};
  gtk_widget_get_allocation(widget, &area);
  return {x + area.x, y + area.y};
}

// The point of the screen at the middle of the widget.
wxPoint middleOf(GtkWidget* widget) {
  const wxSize size(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  return originOf(widget) + size / 2;
}

// The first widget of the kind in the widget or its descendants.
GtkWidget* findWidget(GtkWidget* widget, GType kind) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, kind)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) found = findWidget(GTK_WIDGET(child->data), kind);
  g_list_free(children);
  return found;
}

// The pop-up menu on the screen, if one is.
GtkMenu* openMenu() {
  GList* windows = gtk_window_list_toplevels();
  GtkMenu* open = nullptr;
  for (GList* w = windows; w && !open; w = w->next) {
    GtkWidget* window = GTK_WIDGET(w->data);
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(window)) open = GTK_MENU(child);
  }
  g_list_free(windows);
  return open;
}

// The item of the open menu, counted from 0, once the menu is laid out on the screen.
GtkWidget* menuItem(int item) {
  GtkMenu* menu = openMenu();
  if (!menu) return nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  GList* at = item >= 0 ? g_list_nth(items, guint(item)) : nullptr;
  GtkWidget* found = at ? GTK_WIDGET(at->data) : nullptr;
  g_list_free(items);
  return found && gtk_widget_get_mapped(found) && gtk_widget_get_allocated_width(found) > 1 ? found : nullptr;
}

// Says on the error output why a step of a test's pointer failed; false.
bool failed(const char* step, wxPoint at) {
  std::fprintf(stderr, "kavro::test: %s (at %d,%d)\n", step, at.x, at.y);
  return false;
}

// Moves the pointer to the point of the screen and clicks the left button there once the toolkit
// saw the pointer there (`arrived`); then waits until `done` holds. The point is asked for again
// while the pointer goes there: it follows a window or menu that the display still moves.
bool clickOnScreen(const std::function<wxPoint()>& where, const std::function<bool()>& arrived,
                   const std::function<bool()>& done, int rounds = 1000) {
  gdk_display_set_double_click_time(gdk_display_get_default(), 0);
  wxUIActionSimulator pointer;
  wxPoint at = where();
  if (!pointer.MouseMove(at)) return failed("the pointer cannot move", at);
  int waited = 0;
  if (!letTheToolkitRunUntil([&] {
        if (const wxPoint now = where(); now != at && pointer.MouseMove(now)) at = now;
        if (wxGetMousePosition() == at && arrived()) return true;
        // A pop-up shown under a pointer that keeps still may not notice it: move it by a pixel
        // and back now and then, as a hand does.
        if (++waited % 100 == 0) pointer.MouseMove(at + wxSize(1, 0)) && pointer.MouseMove(at);
        return false;
      }))
    return failed("the pointer did not come over the place to click", at);
  if (!pointer.MouseClick()) return failed("the button cannot be clicked", at);
  gdk_display_sync(gdk_display_get_default());
  return runRoundsUntil(rounds, done) || failed("the click did not have its effect", at);
}

// Clicks until the click has had its effect, three times at most, where one more click does no
// harm (a tab, what opens a menu, a menu's item). A busy display may lose a click to the window
// manager or space the press and the release so far that the toolkit takes them for a press held
// down (a menu then opens and closes again).
bool clickUntil(const std::function<wxPoint()>& where, const std::function<bool()>& arrived,
                const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (clickOnScreen(where, arrived, done, 300)) return true;
  return false;
}

// Clicks the item of the menu that opens (counted from 0) once it is on the screen; true once
// the menu has closed.
bool clickMenuItem(int item) {
  GtkWidget* chosen = nullptr;
  if (!letTheToolkitRunUntil([&] { return (chosen = menuItem(item)) != nullptr; }))
    return failed(openMenu() ? "the menu has no such item" : "no menu is open", wxGetMousePosition());
  GtkWidget* menu = gtk_widget_get_parent(chosen);
  // The menu highlights the item under the pointer: it has seen the pointer there.
  return clickUntil(
      [&] { return middleOf(chosen); }, [&] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == chosen; },
      [] { return openMenu() == nullptr; });
}

}  // namespace

bool showPage(wxNotebook& notebook, size_t page) {
  GtkWidget* tabs = findWidget(notebook.GetHandle(), GTK_TYPE_NOTEBOOK);
  if (!tabs || page >= notebook.GetPageCount()) return false;
  GtkNotebook* pages = GTK_NOTEBOOK(tabs);
  GtkWidget* tab = gtk_notebook_get_tab_label(pages, gtk_notebook_get_nth_page(pages, gint(page)));
  if (!tab) return false;
  wxWindow& shown = *notebook.GetPage(page);
  return clickUntil(
      [&] { return middleOf(tab); }, [&] { return pointerOverItsWindow(notebook); },
      [&] { return notebook.GetSelection() == int(page) && shown.IsShownOnScreen(); });
}

bool choose(wxChoice& choice, int item) {
  // The menu takes the pointer from the press on: the release goes to the menu, not the choice.
  if (!clickUntil([&] { return middleOf(choice.GetHandle()); }, [&] { return pointerOverItsWindow(choice); },
                  [] { return openMenu() != nullptr; }))
    return false;
  return clickMenuItem(item) && letTheToolkitRunUntil([&] { return choice.GetSelection() == item; });
}

bool chooseFromMenu(wxMenuBar& bar, int menu, int item) {
  GtkWidget* menus = findWidget(bar.GetHandle(), GTK_TYPE_MENU_BAR);
  if (!menus) return false;
  GList* titles = gtk_container_get_children(GTK_CONTAINER(menus));
  GList* at = menu >= 0 ? g_list_nth(titles, guint(menu)) : nullptr;
  GtkWidget* title = at ? GTK_WIDGET(at->data) : nullptr;
  g_list_free(titles);
  if (!title) return false;
  return clickUntil([&] { return middleOf(title); }, [&] { return pointerOverItsWindow(bar); },
                    [] { return openMenu() != nullptr; }) &&
         clickMenuItem(item);
}

bool slideTo(wxSlider& slider, int value) {
  GtkWidget* track = findWidget(slider.GetHandle(), GTK_TYPE_RANGE);
  if (!track || slider.GetMax() <= slider.GetMin()) return false;
  GdkRectangle whole{};
  gtk_range_get_range_rect(GTK_RANGE(track), &whole);
  gint start = 0, end = 0;
  gtk_range_get_slider_range(GTK_RANGE(track), &start, &end);
  // The knob's middle travels the track less the knob's length.
  const bool across = !(slider.GetWindowStyle() & wxSL_VERTICAL);
  const int knob = end - start;
  const int travel = (across ? whole.width : whole.height) - knob;
  if (travel <= 0) return false;
  const double share = double(value - slider.GetMin()) / (slider.GetMax() - slider.GetMin());
  const int along = (across ? whole.x : whole.y) + knob / 2 + int(std::lround(share * travel));
  const wxPoint onTrack = originOf(track) + (across ? wxSize(along, whole.y + whole.height / 2)
                                                    : wxSize(whole.x + whole.width / 2, along));
  if (!clickAt(slider, slider.ScreenToClient(onTrack))) return false;
  const double perPixel = double(slider.GetMax() - slider.GetMin()) / travel;
  return letTheToolkitRunUntil([&] { return std::abs(slider.GetValue() - value) <= perPixel; });
}

}  // namespace kavro::test
