#include "platform/ui/Windows.h"

#include <gtk/gtk.h>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <memory>
#include <utility>

namespace ui {

void hideWhenClosed(wxWindow& window, std::function<void()> instead) {
  window.Bind(wxEVT_CLOSE_WINDOW, [&window, instead = std::move(instead)](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    if (instead)
      instead();
    else
      window.Hide();
  });
}

namespace {

struct Crossing {
  std::function<void()> entered, left;
};

gboolean crossed(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  // Between the control's own parts the pointer stays over the control.
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    const auto& crossing = *static_cast<Crossing*>(data);
    const auto& handler = event->type == GDK_ENTER_NOTIFY ? crossing.entered : crossing.left;
    if (handler) handler();
  }
  return FALSE;  // the control handles the crossing as well (its hover look)
}

// Every widget of the control, its inner ones included.
void connectAll(GtkWidget* widget, Crossing* crossing) {
  gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(widget, "enter-notify-event", G_CALLBACK(crossed), crossing);
  g_signal_connect(widget, "leave-notify-event", G_CALLBACK(crossed), crossing);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) { connectAll(child, static_cast<Crossing*>(data)); },
        crossing);
}

}  // namespace

void followPointerCrossing(wxWindow& control, std::function<void()> entered, std::function<void()> left) {
  GtkWidget* widget = control.GetHandle();
  if (!widget) return;
  auto* crossing = new Crossing{std::move(entered), std::move(left)};
  // The handlers live as long as the widget.
  g_object_set_data_full(G_OBJECT(widget), "kavro-crossing", crossing,
                         [](gpointer data) { delete static_cast<Crossing*>(data); });
  connectAll(widget, crossing);
}

namespace {

// The work waiting for the first drawing: run by whichever comes first, the drawing or the
// timeout, and then let go.
struct FirstDrawn {
  std::function<void()> then;
  GtkWidget* widget = nullptr;  // cleared by the toolkit when the widget goes
  gulong handler = 0;
  guint timeout = 0;
};

void runFirstDrawn(FirstDrawn* waiting, bool timedOut) {
  if (!timedOut) g_source_remove(waiting->timeout);
  if (waiting->widget) {
    g_signal_handler_disconnect(waiting->widget, waiting->handler);
    g_object_remove_weak_pointer(G_OBJECT(waiting->widget), reinterpret_cast<gpointer*>(&waiting->widget));
  }
  // From the toolkit's loop, not from inside the drawing.
  if (wxTheApp) wxTheApp->CallAfter(std::move(waiting->then));
  delete waiting;
}

}  // namespace

void afterFirstDrawn(wxWindow& window, std::function<void()> then, int atMost) {
  wxWindow* top = wxGetTopLevelParent(&window);
  auto* waiting = new FirstDrawn{std::move(then)};
  waiting->timeout = g_timeout_add(guint(atMost), [](gpointer data) -> gboolean {
    runFirstDrawn(static_cast<FirstDrawn*>(data), true);
    return G_SOURCE_REMOVE;
  }, waiting);
  if (GtkWidget* widget = top ? top->GetHandle() : nullptr) {
    waiting->widget = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&waiting->widget));
    waiting->handler = g_signal_connect_after(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
      runFirstDrawn(static_cast<FirstDrawn*>(data), false);
      return FALSE;
    }), waiting);
  }
}

void quitOnCtrlQ(wxWindow& window) {
  wxAcceleratorEntry quit(wxACCEL_CTRL, 'Q', wxID_EXIT);
  window.SetAcceleratorTable(wxAcceleratorTable(1, &quit));
}

void showNotice(wxWindow& parent, const wxString& title, const wxString& text) {
  auto* box = new wxDialog(&parent, wxID_ANY, title);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(box, wxID_ANY, text), 0, wxALL, box->FromDIP(16));
  sizer->Add(box->CreateButtonSizer(wxOK), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, box->FromDIP(12));
  box->SetSizerAndFit(sizer);
  box->Show();
}

void bringToFront(wxTopLevelWindow& window) {
  window.Show();
  if (window.IsIconized()) window.Iconize(false);
  window.Raise();
}

}  // namespace ui
