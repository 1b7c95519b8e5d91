#pragma once

// A bound on a desktop test process. The X server, the window manager and
// the application's loops (a modal notice runs one of its own) wait on one
// another; a wait that never ends would hold the test until CTest kills it,
// saying nothing. The watchdog ends the process kBound after it started
// (its static initialisation), with exit code 1, after printing on standard error which test
// ran, what it waited for then (the Waiting labels alive), the notes it left
// (what it saw of its windows), and the windows the X server has, as the
// server sees them.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace watchdog {

using Clock = std::chrono::steady_clock;

// Within the desktop tests' CTest limit (60 s), with room for the report and
// for the process's loading.
constexpr std::chrono::seconds kBound{45};
// How long the report waits for the X server: a stopped server, or one held
// by another client's grab, never answers.
constexpr std::chrono::seconds kServerAnswer{3};

namespace detail {

struct State {
    std::mutex mutex;
    std::condition_variable moved;  // the deadline came closer
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + kBound;
    std::vector<std::string> waits;                          // outermost first
    std::vector<std::pair<std::string, std::string>> notes;  // by key, in the order first noted
    std::string display;                                     // whose windows the report lists
};

// Never destroyed: the watchdog thread outlives the static destructors.
inline State& TheState() {
    static auto* state = new State();
    return *state;
}

// "12.345 s": the time since the process started. Caller holds the mutex.
inline std::string Stamp(const State& state) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state.start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

inline std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

inline xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    return atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The bytes of `window`'s property `atom`; empty when it has none.
inline std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom) {
    const Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    if (!property) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                       xcb_get_property_value_length(property.get()));
}

inline std::vector<uint32_t> Words(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The top-level windows of the X server at `display`, bottom to top: those
// that show or hold a client (a window with WM_CLASS, itself or framed in
// it), each client with its class, title, transient parent and modal state;
// and where the focus is. Opens a connection of its own: the test's may be
// the one that waits.
inline std::string ServerWindows(const std::string& display) {
    xcb_connection_t* const connection = xcb_connect(display.c_str(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection)) return "  cannot connect to the X server " + display + "\n";
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME"), netState = Atom(connection, "_NET_WM_STATE"),
                     modal = Atom(connection, "_NET_WM_STATE_MODAL"), active = Atom(connection, "_NET_ACTIVE_WINDOW");
    const auto children = [connection](xcb_window_t window) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!tree) return std::vector<xcb_window_t>();
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
    };
    const auto mapState = [connection](xcb_window_t window) -> std::string {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        if (!attributes) return "gone";
        const char* const states[] = {"unmapped", "unviewable", "viewable"};
        return attributes->map_state <= 2 ? states[attributes->map_state] : "?";
    };
    const auto client = [&](xcb_window_t window) {
        std::string klass = Property(connection, window, XCB_ATOM_WM_CLASS);  // instance and class, each ended by NUL
        if (!klass.empty() && klass.back() == '\0') klass.pop_back();
        std::replace(klass.begin(), klass.end(), '\0', '/');
        std::string title = Property(connection, window, netName);
        if (title.empty()) title = Property(connection, window, XCB_ATOM_WM_NAME);
        std::string text = "client " + Hex(window) + " " + mapState(window) + ", class \"" + klass + "\", title \"" +
                           title + "\"";
        const std::vector<uint32_t> parent = Words(Property(connection, window, XCB_ATOM_WM_TRANSIENT_FOR));
        if (!parent.empty()) text += ", transient for " + Hex(parent.front());
        for (const uint32_t state : Words(Property(connection, window, netState))) {
            if (state == modal) text += ", modal";
        }
        return text;
    };

    std::ostringstream out;
    for (const xcb_window_t top : children(root)) {
        // The window itself, or the clients a window manager's frame holds.
        std::vector<xcb_window_t> candidates{top};
        for (const xcb_window_t inner : children(top)) {
            candidates.push_back(inner);
            for (const xcb_window_t innermost : children(inner)) candidates.push_back(innermost);
        }
        std::string clients;
        for (const xcb_window_t window : candidates) {
            if (Property(connection, window, XCB_ATOM_WM_CLASS).empty()) continue;
            clients += (window == top ? "; " : "; framing ") + client(window);
        }
        const std::string state = mapState(top);
        if (clients.empty() && state != "viewable") continue;
        out << "    " << Hex(top) << " " << state << clients << "\n";
    }
    const std::vector<uint32_t> activeWindow = Words(Property(connection, root, active));
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    out << "    active window (_NET_ACTIVE_WINDOW): " << (activeWindow.empty() ? "none" : Hex(activeWindow.front()))
        << "; input focus: " << (focus ? Hex(focus->focus) : "?") << "\n";
    return out.str();
}

// ServerWindows, or why there are none, within kServerAnswer.
inline std::string ServerReport(const std::string& display) {
    if (display.empty()) return "  no X server was started\n";
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> windows = answer->get_future();
    std::thread([answer, display] { answer->set_value(ServerWindows(display)); }).detach();
    if (windows.wait_for(kServerAnswer) != std::future_status::ready) {
        return "  the X server " + display + " did not answer within " + std::to_string(kServerAnswer.count()) +
               " s: stopped, or held by a client's grab\n";
    }
    return "  the X server " + display + " has, bottom to top:\n" + windows.get();
}

inline std::string Report(State& state) {
    std::ostringstream out;
    std::string display;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        out << "\nThe desktop test did not end within "
            << std::chrono::duration_cast<std::chrono::seconds>(state.deadline - state.start).count()
            << " s: ended by its watchdog at " << Stamp(state) << ", in "
            << (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no test") << ".\n";
        out << "  waiting for (outermost first):\n";
        if (state.waits.empty()) out << "    nothing the test labelled\n";
        for (const std::string& wait : state.waits) out << "    " << wait << "\n";
        if (!state.notes.empty()) out << "  notes:\n";
        for (const auto& [key, text] : state.notes) out << "    " << key << ": " << text << "\n";
        display = state.display;
    }
    out << ServerReport(display);
    return out.str();
}

// Runs for the process's life.
inline void Watch() {
    std::thread([] {
        State& state = TheState();
        std::unique_lock<std::mutex> lock(state.mutex);
        while (Clock::now() < state.deadline) state.moved.wait_until(lock, state.deadline);
        lock.unlock();
        const std::string report = Report(state);
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }).detach();
}

class Environment : public testing::Environment {
public:
    void SetUp() override { Watch(); }
};

// The clock starts here, as the process starts.
inline testing::Environment* const environment = (TheState(), testing::AddGlobalTestEnvironment(new Environment));

}  // namespace detail

// What the process waits for while this lives. Waits nest: the report lists
// the ones alive, outermost first, each with the time it began. Main thread.
class Waiting {
public:
    explicit Waiting(const std::string& what) {
        detail::State& state = detail::TheState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.waits.push_back("since " + detail::Stamp(state) + ": " + what);
    }
    ~Waiting() {
        detail::State& state = detail::TheState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.waits.pop_back();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// Keeps `text`, stamped with the time, under `key` for the report, in place
// of what `key` had. Any thread.
inline void Note(const std::string& key, const std::string& text) {
    detail::State& state = detail::TheState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const std::string stamped = text + " (noted at " + detail::Stamp(state) + ")";
    for (auto& note : state.notes) {
        if (note.first == key) {
            note.second = stamped;
            return;
        }
    }
    state.notes.emplace_back(key, stamped);
}

// The X display (":5") whose windows the report lists.
inline void WatchDisplay(const std::string& display) {
    const std::lock_guard<std::mutex> lock(detail::TheState().mutex);
    detail::TheState().display = display;
}

// Brings the end `patience` from now, unless it is nearer already.
inline void EndWithin(Clock::duration patience) {
    detail::State& state = detail::TheState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.deadline = std::min(state.deadline, Clock::now() + patience);
    state.moved.notify_all();
}

}  // namespace watchdog
