#pragma once

// What the desktop tests share: an X server (Xvfb) of their own, with or
// without a window manager (openbox), and what the server holds: where a
// window and its frame are, and the screen's pixels as the root window has
// them, which is what a person sees. Each wait is bounded and says what it
// waits for to the process's watchdog (DesktopWatchdog.h).

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>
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

#include "DesktopWatchdog.h"
#include "GuiModule.h"
#include "TestSupport.h"

namespace xdesktop {

using Clock = std::chrono::steady_clock;
// Generous: the machine may be busy, and starting an X server is slow there;
// yet small enough that the waits of a whole test fit its watchdog's bound.
constexpr std::chrono::seconds kPatience{15};

// `name` on PATH; empty when it is not there.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Calls `done`, handling nothing in between, until it is true or `patience`
// runs out; false then. `what` names what it waits for.
inline bool WaitFor(const std::string& what, const std::function<bool()>& done, Clock::duration patience = kPatience) {
    const watchdog::Waiting waiting(what);
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Handles the platform's messages until `done`; false when `patience` runs
// out first. `what` names what it waits for.
inline bool RunUntil(const std::string& what, const std::function<bool()>& done,
                     Clock::duration patience = kPatience) {
    return WaitFor(
        what,
        [&] {
            PollSystem();
            return done();
        },
        patience);
}

// Xvfb on a free display, with openbox managing it when asked, for this test
// process; both end with it (or with the process, should it die).
class XDesktop {
public:
    enum class Manager { Openbox, None };

    // Empty when all runs, and DISPLAY names the server; else why not.
    std::string Start(Manager manager) {
        const std::string server = FindProgram("Xvfb"), openbox = FindProgram("openbox");
        if (server.empty()) return "Xvfb is not installed";
        if (manager == Manager::Openbox && openbox.empty()) return "openbox is not installed";

        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return "no pipe";
        server_ = Spawn({server, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                         "tcp", "-noreset"},
                        ready[1]);
        ::close(ready[1]);
        std::string display;
        const watchdog::Waiting waiting("Xvfb to give its display number");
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
        watchdog::WatchDisplay(":" + display);
        if (manager == Manager::None) return {};

        // openbox runs its start-up command once it manages the screen.
        const std::string started = dir_.file("openbox-started");
        manager_ = Spawn({openbox, "--sm-disable", "--startup", "touch " + testsupport::ShellQuote(started)}, -1);
        if (!WaitFor("openbox to manage the screen", [&] {
                struct stat info;
                return ::stat(started.c_str(), &info) == 0 || ::waitpid(manager_, nullptr, WNOHANG) == manager_;
            }) ||
            ::access(started.c_str(), F_OK) != 0) {
            return "openbox did not start: " + Log();
        }
        return {};
    }

    // The window manager first, then the server; each is asked to end and,
    // should it not within kPatience, killed, which the test's output says.
    ~XDesktop() {
        for (const pid_t pid : {manager_, server_}) {
            if (pid <= 0) continue;
            const std::string name = pid == manager_ ? "openbox" : "Xvfb";
            ::kill(pid, SIGTERM);
            if (!WaitFor(name + " to end", [pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; })) {
                std::fprintf(stderr, "%s did not end within %lld s of SIGTERM: killed\n", name.c_str(),
                             static_cast<long long>(kPatience.count()));
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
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

inline xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The X server's view of a top-level window: the window itself, and the frame
// the window manager put it in (the ancestor just below the root; the window
// itself without a manager), both in root coordinates.
struct XPlacement {
    QRect client;
    QRect frame;
};

inline XPlacement PlacementOf(const QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return {};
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

// What the X server holds in `rect` of the screen (root coordinates), as a
// person sees it.
inline QImage ScreenPixels(const QRect& rect) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace xdesktop
