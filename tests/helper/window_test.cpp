// The real window under Xvfb: the one-argument form shows a centred window;
// a click on OK ends it with status 1, on Cancel with 0, and closing the
// window (what a window manager sends for the close box), its destruction by
// another client or losing the display with 0.  A screenshot of each run is kept in the build tree.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "child.h"
#include "process.h"

// Xlib last: its macros (None, Status, Bool) would clash with the rest.
#include <X11/Xlib.h>

namespace {

using helper_test::Child;
using helper_test::ChildOptions;
using morv_test::run_process;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometry_of(const std::string& window) {
  auto r = window == "root" ? run_process({"xwininfo", "-root"})
                            : run_process({"xwininfo", "-id", window});
  Geometry g;
  std::smatch m;
  auto field = [&](const char* name) {
    std::regex re(std::string(name) + R"(:\s+(-?\d+))");
    return std::regex_search(r.out, m, re) ? std::stoi(m[1]) : -1;
  };
  g.x = field("Absolute upper-left X");
  g.y = field("Absolute upper-left Y");
  g.width = field("Width");
  g.height = field("Height");
  return g;
}

// Sends WM_DELETE_WINDOW to |window|, as a window manager does when the
// user closes it.
bool close_window(const std::string& display, unsigned long window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  return true;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kXvfb, X_OK) != 0) {
      GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh installs it): the window test "
                      "cannot run here";
    }
    // Xvfb picks a free display and writes its number to the pipe once it
    // accepts clients.  Without -noreset it would reset whenever its last
    // client leaves, refusing the helper's connection for that moment.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ChildOptions options;
    options.pass_fd = fds[1];
    m_xvfb = std::make_unique<Child>(
        std::vector<std::string>{kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"},
        options);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, n);
    }
    close(fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << m_xvfb->err();
    m_display = ":" + number.substr(0, number.find('\n'));
    setenv("DISPLAY", m_display.c_str(), 1);
  }

  void TearDown() override {
    unsetenv("DISPLAY");
    if (m_xvfb) m_xvfb->terminate();
    m_xvfb.reset();
  }

  // Waits for the helper's visible window; its id, or "" after 15 s.
  std::string find_window(Child& helper) {
    for (int i = 0; i < 150 && helper.running(); ++i) {
      auto r = run_process({"xdotool", "search", "--onlyvisible", "--name", "^vzClientAttach$"});
      if (r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }

  // Shows the window, checks it is centred, takes the screenshot, acts on
  // it and answers the helper's exit status.
  template <typename Act>
  int run_helper(const std::string& shot_name, Act act, std::string* err = nullptr) {
    // In the sanitizer build, the desktop libraries' own leaks are not the
    // helper's (see lsan.supp).
    ChildOptions options;
    options.env.push_back(std::string("LSAN_OPTIONS=suppressions=") + HELPER_LSAN_SUPPRESSIONS);
    Child helper({HELPER_EXE, "ask"}, options);
    std::string window = find_window(helper);
    EXPECT_FALSE(window.empty()) << "no window; helper said: " << helper.err();
    if (window.empty()) return -3;

    Geometry screen = geometry_of("root");
    Geometry g = geometry_of(window);
    EXPECT_GT(g.width, 0);
    EXPECT_LE(std::abs(g.x - (screen.width - g.width) / 2), 1) << "not centred horizontally";
    EXPECT_LE(std::abs(g.y - (screen.height - g.height) / 2), 1) << "not centred vertically";

    // The screenshot is a test artefact; the pixel in the middle of the
    // window must be the window's, not the black screen.
    const std::string shot = std::string(HELPER_ARTEFACTS) + "/" + shot_name + ".png";
    const std::string taken = shot + "." + std::to_string(getpid()) + ".png";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto r = run_process({"import", "-window", "root", taken});
    EXPECT_EQ(r.status, 0) << r.err;
    auto pixel = run_process({"/usr/bin/convert", taken, "-format",
                              "%[pixel:p{" + std::to_string(g.x + g.width / 2) + "," +
                                  std::to_string(g.y + 4) + "}]",
                              "info:"});
    std::filesystem::rename(taken, shot);
    EXPECT_EQ(pixel.status, 0) << pixel.err;
    EXPECT_NE(pixel.out.find("("), std::string::npos) << pixel.out;
    EXPECT_EQ(pixel.out.find("black"), std::string::npos) << pixel.out;
    EXPECT_EQ(pixel.out.find("(0,0,0)"), std::string::npos) << pixel.out;

    act(window, g);
    int status = helper.wait(15000);
    EXPECT_EQ(helper.out(), "");
    if (err != nullptr) *err = helper.err();
    return status;
  }

  std::unique_ptr<Child> m_xvfb;
  std::string m_display;
};

void click(const std::string& window, int x, int y) {
  auto r = run_process({"xdotool", "mousemove", "--window", window, std::to_string(x),
                        std::to_string(y), "click", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Window, OkEndsWithStatusOne) {
  int status = run_helper("vzClientAttach_ok", [](const std::string& w, const Geometry& g) {
    click(w, g.width / 4, g.height / 2);  // OK fills the left half
  });
  EXPECT_EQ(status, 1);
}

TEST_F(Window, CancelEndsWithStatusZero) {
  int status = run_helper("vzClientAttach_cancel", [](const std::string& w, const Geometry& g) {
    click(w, g.width * 3 / 4, g.height / 2);  // Cancel fills the right half
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Window, ClosingTheWindowIsCancel) {
  std::string display = m_display;
  int status = run_helper("vzClientAttach_close", [&](const std::string& w, const Geometry&) {
    EXPECT_TRUE(close_window(display, std::stoul(w)));
  });
  EXPECT_EQ(status, 0);
}

// The X server drops the helper's connection (what XKillClient, a server
// reset or a crashed server does): no button was pressed, so the status
// must not be the one of OK.
TEST_F(Window, LosingTheDisplayIsNotOk) {
  std::string display = m_display;
  std::string err;
  int status = run_helper(
      "vzClientAttach_lost",
      [&](const std::string& w, const Geometry&) {
        ::Display* d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        XKillClient(d, std::stoul(w));
        XSync(d, False);
        XCloseDisplay(d);
      },
      &err);
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("display connection was lost"), std::string::npos) << err;
}

// Another client destroys the window (XDestroyWindow, as a misbehaving
// window manager or a tool may): with no window left nobody can answer, so
// the program ends as Cancel instead of running on.
TEST_F(Window, ADestroyedWindowIsCancel) {
  std::string display = m_display;
  int status = run_helper("vzClientAttach_destroyed", [&](const std::string& w, const Geometry&) {
    ::Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    XDestroyWindow(d, std::stoul(w));
    XSync(d, False);
    XCloseDisplay(d);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Window, AClickBesideTheButtonsAnswersNothing) {
  int status = run_helper("vzClientAttach_border", [](const std::string& w, const Geometry& g) {
    click(w, g.width / 2, g.height / 2);  // the gap between the two buttons
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click(w, g.width / 4, g.height / 2);
  });
  EXPECT_EQ(status, 1);
}

}  // namespace
