#include "platform/WindowFinder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

struct FreeXMemory {
  void operator()(void* data) const { XFree(data); }
};
template <typename T>
using XMemory = std::unique_ptr<T, FreeXMemory>;

struct FreeStringList {
  void operator()(char** list) const { XFreeStringList(list); }
};
using StringList = std::unique_ptr<char*, FreeStringList>;

// Property lengths are counted in 32-bit units; this asks for the whole value.
constexpr long kWholeProperty = std::numeric_limits<std::int32_t>::max();

// Xlib reports a failed request to one process-wide handler, and the default one ends the
// process. A window can close between being listed and being read; while this object lives, the
// errors of `display` only make the failing call return its error result, so that window is
// skipped. The previous handler comes back afterwards.
class QuietErrors {
 public:
  explicit QuietErrors(Display* display) : lock_(Mutex()) {
    watched_ = display;
    previous_ = XSetErrorHandler(&Handle);
  }
  ~QuietErrors() {
    XSetErrorHandler(previous_);
    watched_ = nullptr;
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  // The handler is global: searches from two threads must not swap it under each other.
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static int Handle(Display* display, XErrorEvent* event) {
    // Other connections of the process keep the handling they had.
    if (display != watched_ && previous_ != nullptr) return previous_(display, event);
    return 0;
  }

  std::lock_guard<std::mutex> lock_;
  static inline Display* watched_ = nullptr;
  static inline XErrorHandler previous_ = nullptr;
};

// A property's value, when the window has it with the expected type and item size.
struct Property {
  XMemory<unsigned char> data;
  unsigned long items = 0;
};

std::optional<Property> ReadProperty(Display* display, Window window, Atom name, Atom type,
                                     int format) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long items = 0;
  unsigned long bytesAfter = 0;
  unsigned char* data = nullptr;
  const int rc = XGetWindowProperty(display, window, name, 0, kWholeProperty, False, type,
                                    &actualType, &actualFormat, &items, &bytesAfter, &data);
  XMemory<unsigned char> owner(data);
  if (rc != Success || actualType != type || actualFormat != format || data == nullptr) {
    return std::nullopt;
  }
  return Property{std::move(owner), items};
}

// The windows programs made themselves. A window manager lists them on the root window; the
// root's own children are then its frames, which carry no title. Without a window manager the
// root's children are the programs' windows.
std::vector<Window> TopLevelWindows(Display* display, Window root) {
  const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
  if (clientList != None) {
    // Xlib hands 32-bit items over as longs, which is what Window is.
    if (auto list = ReadProperty(display, root, clientList, XA_WINDOW, 32)) {
      const auto* windows = reinterpret_cast<const Window*>(list->data.get());
      return {windows, windows + list->items};
    }
  }
  Window rootOfTree = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &rootOfTree, &parent, &children, &count) == 0) return {};
  const XMemory<Window> owner(children);
  return {children, children + count};
}

// The title as the desktop shows it: the UTF-8 _NET_WM_NAME, or else the older WM_NAME in
// whatever encoding the program used, converted to UTF-8.
std::optional<std::string> Title(Display* display, Window window, Atom netWmName, Atom utf8String) {
  if (netWmName != None && utf8String != None) {
    if (auto name = ReadProperty(display, window, netWmName, utf8String, 8)) {
      return std::string(reinterpret_cast<const char*>(name->data.get()), name->items);
    }
  }
  XTextProperty text{};
  if (XGetWMName(display, window, &text) == 0) return std::nullopt;
  const XMemory<unsigned char> value(text.value);
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters that had no UTF-8 form and were replaced; the rest of
  // the title is still good.
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) < Success) return std::nullopt;
  const StringList owner(list);
  if (list == nullptr || count < 1) return std::string();
  return std::string(list[0]);
}

class X11WindowFinder final : public WindowFinder {
 public:
  bool TopLevelWindowExists(const std::string& title) const override {
    // An unattended run has no display, and so no window that could be in the way.
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    const DisplayPtr display(XOpenDisplay(name));
    if (!display) return false;

    // Restored before the display closes; every request below waits for its reply, so no error
    // of ours can still be on the way by then.
    const QuietErrors quiet(display.get());
    // Looked up without creating them: when no program ever named one, no window has it.
    const Atom netWmName = XInternAtom(display.get(), "_NET_WM_NAME", True);
    const Atom utf8String = XInternAtom(display.get(), "UTF8_STRING", True);
    for (int screen = 0; screen < ScreenCount(display.get()); ++screen) {
      for (const Window window :
           TopLevelWindows(display.get(), RootWindow(display.get(), screen))) {
        if (Title(display.get(), window, netWmName, utf8String) == title) return true;
      }
    }
    return false;
  }
};

}  // namespace

const WindowFinder& WindowFinder::Default() {
  static const X11WindowFinder finder;
  return finder;
}

}  // namespace platform
