#include <gtest/gtest.h>

// After gtest, whose names Xlib's None and Bool macros would clobber.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "Xvfb.h"
#include "platform/WindowFinder.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::Xvfb;

bool Found(const std::string& title) {
  return platform::WindowFinder::Default().TopLevelWindowExists(title);
}

struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// How a test window is named; a name left out is not set at all.
struct Names {
  std::optional<std::string> wmName;     // WM_NAME as XStoreName stores it: Latin-1
  std::optional<std::string> netWmName;  // _NET_WM_NAME: UTF-8
};

// Errors that reach the handler the test had in place before a search.
int errorsSeen = 0;
int CountError(Display*, XErrorEvent*) {
  ++errorsSeen;
  return 0;
}

// A private server with no window manager, DISPLAY pointing at it for the test, and a connection
// of the test's own to make windows with. A request of the test's that fails ends the program
// through Xlib's default error handler.
class WindowFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    server_.emplace();
    display_.emplace("DISPLAY", server_->DisplayName());
    x_.reset(XOpenDisplay(server_->DisplayName().c_str()));
    ASSERT_NE(x_, nullptr) << "cannot connect to " << server_->DisplayName();
  }

  Display* X() const { return x_.get(); }
  Window Root() const { return DefaultRootWindow(X()); }

  Atom Intern(const char* name) const {
    const Atom atom = XInternAtom(X(), name, False);
    EXPECT_NE(atom, static_cast<Atom>(None)) << name;
    return atom;
  }

  // A mapped window that the server already has when this returns.
  Window MakeWindow(Window parent, const Names& names) const {
    const Window window = XCreateSimpleWindow(X(), parent, 0, 0, 100, 100, 0, 0, 0);
    if (names.wmName) XStoreName(X(), window, names.wmName->c_str());
    if (names.netWmName) {
      XChangeProperty(X(), window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                      PropModeReplace,
                      reinterpret_cast<const unsigned char*>(names.netWmName->data()),
                      static_cast<int>(names.netWmName->size()));
    }
    XMapWindow(X(), window);
    XSync(X(), False);
    return window;
  }

  void Destroy(Window window) const {
    XDestroyWindow(X(), window);
    XSync(X(), False);
  }

  // What a window manager publishes on the root window.
  void SetClientList(const std::vector<Window>& clients) const {
    XChangeProperty(X(), Root(), Intern("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clients.data()),
                    static_cast<int>(clients.size()));
    XSync(X(), False);
  }

  // A nameless frame on the root around a program's window, as a window manager makes it.
  Window MakeFramedWindow(const Names& names) const {
    return MakeWindow(MakeWindow(Root(), {}), names);
  }

 private:
  std::optional<Xvfb> server_;
  std::optional<ScopedEnv> display_;
  std::unique_ptr<Display, CloseDisplay> x_;
};

TEST_F(WindowFinderTest, TitleMatchesExactly) {
  const struct {
    Names names;
    std::string searched;
    bool found;
  } cases[] = {
      {{"Quorvel.", {}}, "Quorvel.", true},
      {{"Quorvel", {}}, "Quorvel.", false},
      {{"Quorvel. - Pedido", {}}, "Quorvel.", false},
      {{"quorvel.", {}}, "Quorvel.", false},
      {{"Quorvel.", {}}, "Quorvel", false},
      {{{}, "Atualização"}, "Atualização", true},
      // Latin-1 in WM_NAME is compared as UTF-8.
      {{"Atualiza\xE7\xE3o", {}}, "Atualização", true},
      // The desktop shows _NET_WM_NAME when a window has both.
      {{"Quorvel.", "Quorvel. - Pedido"}, "Quorvel.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("WM_NAME \"" + c.names.wmName.value_or("(none)") + "\", _NET_WM_NAME \"" +
                 c.names.netWmName.value_or("(none)") + "\", searched \"" + c.searched + "\"");
    const Window window = MakeWindow(Root(), c.names);
    EXPECT_EQ(Found(c.searched), c.found);
    Destroy(window);
  }
}

TEST_F(WindowFinderTest, ClosedWindowIsNotFound) {
  const Window window = MakeWindow(Root(), {"Quorvel.", {}});
  ASSERT_TRUE(Found("Quorvel."));
  Destroy(window);
  EXPECT_FALSE(Found("Quorvel."));
}

TEST_F(WindowFinderTest, WindowManagerClientListIsSearched) {
  SetClientList({MakeFramedWindow({"Quorvel.", {}})});
  EXPECT_TRUE(Found("Quorvel."));
}

TEST_F(WindowFinderTest, ListedWindowThatClosedIsSkipped) {
  const Window closed = MakeWindow(Root(), {"Outra", {}});
  Destroy(closed);
  SetClientList({closed, MakeFramedWindow({"Quorvel.", {}})});

  errorsSeen = 0;
  const XErrorHandler before = XSetErrorHandler(&CountError);
  EXPECT_TRUE(Found("Quorvel."));
  EXPECT_EQ(XSetErrorHandler(before), &CountError) << "the previous handler was not restored";
  EXPECT_EQ(errorsSeen, 0) << "the search's errors reached the previous handler";
}

TEST(WindowFinderWithoutServerTest, NoDisplayFindsNothing) {
  const std::optional<std::string> values[] = {std::nullopt, ""};
  for (const std::optional<std::string>& value : values) {
    SCOPED_TRACE(value ? "DISPLAY empty" : "DISPLAY unset");
    const ScopedEnv display("DISPLAY", value);
    EXPECT_FALSE(Found("Quorvel."));
  }
}

TEST(WindowFinderWithoutServerTest, DisplayOfAStoppedServerFindsNothing) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  std::string stopped;
  {
    const Xvfb server;
    stopped = server.DisplayName();
  }
  const ScopedEnv display("DISPLAY", stopped);
  EXPECT_FALSE(Found("Quorvel."));
}

}  // namespace
