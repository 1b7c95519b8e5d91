#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppGlobals.h"
#include "AppMain.h"
#include "AppTesting.h"
#include "Draw2D.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "TraceDrawing.h"

// The application's main window on a real X server (Xvfb) under a window
// manager (openbox), where the frame is the manager's, not Qt's: skipped
// where neither can be started.

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the machine may be busy, and starting an X server is slow there.
constexpr std::chrono::seconds kPatience{90};

// `name` on PATH; empty when it is not there.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Xvfb on a free display with openbox managing it, for this test process;
// both end with it (or with the process, should it die).
class XDesktop {
public:
    // Empty when both run, and DISPLAY names the server; else why not.
    std::string Start() {
        const std::string server = FindProgram("Xvfb"), manager = FindProgram("openbox");
        if (server.empty()) return "Xvfb is not installed";
        if (manager.empty()) return "openbox is not installed";

        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return "no pipe";
        server_ = Spawn({server, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                         "tcp", "-noreset"},
                        ready[1]);
        ::close(ready[1]);
        std::string display;
        const auto deadline = Clock::now() + kPatience;
        for (char c = 0; c != '\n';) {
            pollfd watch{ready[0], POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0 ||
                ::read(ready[0], &c, 1) != 1) {
                ::close(ready[0]);
                return "Xvfb did not start: " + Log();
            }
            if (c != '\n') display += c;
        }
        ::close(ready[0]);
        ::setenv("DISPLAY", (":" + display).c_str(), 1);

        // openbox runs its start-up command once it manages the screen.
        const std::string started = dir_.file("openbox-started");
        manager_ = Spawn({manager, "--sm-disable", "--startup", "touch " + testsupport::ShellQuote(started)}, -1);
        if (!WaitFor([&] {
                struct stat info;
                return ::stat(started.c_str(), &info) == 0 || ::waitpid(manager_, nullptr, WNOHANG) == manager_;
            }) ||
            ::access(started.c_str(), F_OK) != 0) {
            return "openbox did not start: " + Log();
        }
        return {};
    }

    ~XDesktop() {
        for (const pid_t pid : {manager_, server_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Calls `done`, handling nothing in between, until it is true or the
    // patience runs out; false then.
    static bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + kPatience;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // Runs `argv` with its output going to the log; `keepFd` stays open in it.
    pid_t Spawn(const std::vector<std::string>& argv, int keepFd) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int log = ::open(dir_.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here on.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (log >= 0) {
                ::dup2(log, STDOUT_FILENO);
                ::dup2(log, STDERR_FILENO);
            }
            if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        if (log >= 0) ::close(log);
        return pid;
    }

    std::string Log() const {
        std::ifstream in(dir_.file("log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempDir dir_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

// The X server's view of a top-level window: the window itself, and the frame
// the window manager put it in (the ancestor just below the root), both in
// root coordinates.
struct XPlacement {
    QRect client;
    QRect frame;
};

XPlacement PlacementOf(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return {};
    xcb_connection_t* connection = x11->connection();
    const auto rootRect = [connection](xcb_window_t id) {
        QRect rect;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
        if (!geometry) return rect;
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(connection,
                                            xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr),
            &std::free);
        if (!origin) return rect;
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    };
    XPlacement placement;
    const auto client = static_cast<xcb_window_t>(window->winId());
    placement.client = rootRect(client);
    for (xcb_window_t id = client;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &std::free);
        if (!tree) break;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            placement.frame = rootRect(id);
            break;
        }
        id = tree->parent;
    }
    return placement;
}

class DesktopWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new XDesktop();
        noDesktop_ = desktop_->Start();
        if (!noDesktop_.empty()) return;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Silent, like the other window tests: the shared sound server is the
        // device tests' alone.
        apptesting::StartWithoutSound();
    }
    static void TearDownTestSuite() {
        delete desktop_;  // the application's windows stay; nothing draws on them any more
        desktop_ = nullptr;
    }
    void SetUp() override {
        if (!noDesktop_.empty()) {
            GTEST_SKIP() << "No X server with a window manager could be started here (" << noDesktop_
                         << "); the window is tested on Qt's offscreen platform only.";
        }
    }

    // Handles the platform's messages until `done`; false when the patience
    // runs out first.
    static bool RunUntil(const std::function<bool()>& done) {
        return XDesktop::WaitFor([&] {
            PollSystem();
            return done();
        });
    }

    static inline XDesktop* desktop_ = nullptr;
    static inline std::string noDesktop_;
};

TEST_F(DesktopWindowTest, TheOuterFrameHasTheWindowsSizeAndTheGadgetsTheirPlaces) {
    QWidget* window = mywin->Widget();
    ASSERT_NE(window, nullptr);
    const QRect outer(48, 100, 1049, 585);
    // Framed, and fitted to the frame's borders.
    ASSERT_TRUE(RunUntil([&] {
        return !window->windowHandle()->frameMargins().isNull() && PlacementOf(window).frame == outer &&
               window->frameGeometry() == outer;
    })) << "frame " << PlacementOf(window).frame.width() << " x " << PlacementOf(window).frame.height() << " at "
        << PlacementOf(window).frame.x() << ", " << PlacementOf(window).frame.y();

    const QMargins borders = window->windowHandle()->frameMargins();
    const QRect client = outer.marginsRemoved(borders);
    EXPECT_EQ(window->geometry(), client);
    EXPECT_EQ(PlacementOf(window).client, client) << "the X server has the client area where Qt has it";
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window cannot be resized";
    std::printf("frame borders: left %d, top %d, right %d, bottom %d; client area %d x %d\n", borders.left(),
                borders.top(), borders.right(), borders.bottom(), client.width(), client.height());

    struct Row {
        Ref<TGadget> gadget;
        QRect geometry;
    };
    const Row rows[] = {
        {ScopeCanvas, {9, 6, 1024, 480}},     {VolumeSlider, {312, 508, 400, 64}}, {LoadButton, {51, 510, 190, 27}},
        {AboutButton, {790, 510, 80, 27}},    {ExitButton, {910, 510, 80, 27}},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.gadget, nullptr);
        EXPECT_EQ(row.gadget->Widget()->geometry(), row.geometry);
        EXPECT_EQ(row.gadget->Widget()->mapTo(window, QPoint(0, 0)), row.geometry.topLeft());
        EXPECT_TRUE(row.gadget->Widget()->isVisible());
    }
}

TEST_F(DesktopWindowTest, TheServerShowsTheCanvasExactlyAsFlipped) {
    QWidget* canvas = ScopeCanvas->Widget();
    ASSERT_TRUE(RunUntil([&] { return canvas->window()->windowHandle()->isExposed(); }));
    const QImage reference =
        QImage(QString::fromStdString(testsupport::TraceRunImagePath())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), QSize(1024, 480)) << testsupport::TraceRunImagePath();

    testsupport::DrawTraceRun(ScopeCanvas);
    // What the X server holds in the canvas's place on the screen.
    const auto onServer = [&] {
        const QPoint at = canvas->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), 1024, 480)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_TRUE(RunUntil([&] { return onServer() == reference; }))
        << "the screen differs from the flipped image (saved as trace-run-on-x.png)"
        << onServer().save("trace-run-on-x.png", "PNG");
}

}  // namespace
