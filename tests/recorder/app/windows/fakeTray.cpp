/*
 * Owns the tray selection of the default screen through a one-pixel window that is never mapped;
 * destroying the window makes the X server drop the ownership.
 */
#include "tests/recorder/app/windows/fakeTray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace recorder::test {

fakeTray::fakeTray() {
  Display* display = gdk_x11_get_default_xdisplay();
  m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_get_default_screen());
  XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), m_window, CurrentTime);
  // Returns after the server has handled the request.
  XSync(display, False);
}

fakeTray::~fakeTray() {
  Display* display = gdk_x11_get_default_xdisplay();
  XDestroyWindow(display, m_window);
  XSync(display, False);
}

}  // namespace recorder::test
