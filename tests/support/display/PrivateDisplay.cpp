#include "tests/support/display/PrivateDisplay.h"

#include "tests/support/ProcessSupport.h"
#include "tests/support/SpareTime.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace kavro::test {

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A property of a window as bytes (nullopt when the window has none of that type).
std::optional<std::vector<unsigned char>> property(Display* display, Window window, Atom name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &format, &count, &after, &data) !=
          Success ||
      actualType != type || !data) {
    if (data) XFree(data);
    return std::nullopt;
  }
  const size_t bytes = format == 32 ? count * sizeof(long) : count * size_t(format / 8);
  std::vector<unsigned char> value(data, data + bytes);
  XFree(data);
  return value;
}

// Errors of requests on windows that went meanwhile are no failure of the test. The handler is
// the process's: a toolkit of the test process keeps its own outside these calls.
class IgnoredErrors {
 public:
  explicit IgnoredErrors(Display* display) : m_display(display), m_previous(XSetErrorHandler(&ignore)) {}
  ~IgnoredErrors() {
    if (m_display) XSync(m_display, False);
    XSetErrorHandler(m_previous);
  }
  IgnoredErrors(const IgnoredErrors&) = delete;
  IgnoredErrors& operator=(const IgnoredErrors&) = delete;

 private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  Display* m_display;
  XErrorHandler m_previous;
};

}  // namespace

bool canStartPrivateDisplay() { return access(kServer, X_OK) == 0; }

PrivateDisplay::PrivateDisplay() {
  if (const char* before = std::getenv("DISPLAY")) m_displayBefore = before;
  // The server tells of every display number it finds taken on its way to a free one.
  const std::string number = startServer(
      {kServer, "-displayfd", "{fd}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, m_server, true);
  if (number.empty()) return;
  const std::string name = ":" + number;
  m_display = XOpenDisplay(name.c_str());
  if (!m_display) return;
  setenv("DISPLAY", name.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  if (m_display) XCloseDisplay(m_display);
  if (m_server > 0) {
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
  }
  if (m_displayBefore)
    setenv("DISPLAY", m_displayBefore->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

unsigned long PrivateDisplay::windowOf(pid_t pid, const std::string& title) const {
  if (!m_display) return 0;
  IgnoredErrors ignored(m_display);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    const auto owner = property(m_display, children[i], atom(m_display, "_NET_WM_PID"), XA_CARDINAL);
    if (!owner || owner->size() < sizeof(long) || pid_t(*reinterpret_cast<const long*>(owner->data())) != pid) continue;
    const auto name = property(m_display, children[i], atom(m_display, "_NET_WM_NAME"), atom(m_display, "UTF8_STRING"));
    if (name && std::string(name->begin(), name->end()) == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool PrivateDisplay::shows(unsigned long window) const {
  if (!m_display) return false;
  IgnoredErrors ignored(m_display);
  XWindowAttributes attributes;
  return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

unsigned long PrivateDisplay::waitForWindow(pid_t pid, const std::string& title, bool shown, double seconds) const {
  const SpareTimeBound bound(std::chrono::milliseconds(int64_t(seconds * 1000)));
  for (;;) {
    const unsigned long window = windowOf(pid, title);
    if (window && shows(window) == shown) return window;
    if (bound.expired()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void PrivateDisplay::clickCloseBox(unsigned long window) const {
  IgnoredErrors ignored(m_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(m_display, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(atom(m_display, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XSync(m_display, False);
}

void PrivateDisplay::typeCtrlQ(unsigned long window) const {
  IgnoredErrors ignored(m_display);
  XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  XSync(m_display, False);
  const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L), q = XKeysymToKeycode(m_display, XK_q);
  XTestFakeKeyEvent(m_display, control, True, CurrentTime);
  XTestFakeKeyEvent(m_display, q, True, CurrentTime);
  XTestFakeKeyEvent(m_display, q, False, CurrentTime);
  XTestFakeKeyEvent(m_display, control, False, CurrentTime);
  XSync(m_display, False);
}

void PrivateDisplay::clickAt(unsigned long window, int x, int y) const {
  IgnoredErrors ignored(m_display);
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child)) return;
  XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
  XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
  XSync(m_display, False);
}

void PrivateDisplay::offerTray() {
  if (!m_display || m_tray) return;
  m_tray = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(m_display));
  XSetSelectionOwner(m_display, atom(m_display, selection.c_str()), m_tray, CurrentTime);
  XSync(m_display, False);
}

}  // namespace kavro::test
