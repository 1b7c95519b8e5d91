#include "TerminateSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "TEvent.h"

namespace {

constexpr int kTerminateSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler on whichever thread takes the signal, read on the
// main thread. Both ends are non-blocking; a full pipe loses nothing, since
// one byte already waits.
int wakeRead = -1;
int wakeWrite = -1;

// Signals taken so far. Lock-free, so usable in a signal handler.
std::atomic<int> requests{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The process whose main thread watches the pipe. A child forked from it
// without a new program (a crash probe) inherits the handler and the pipe,
// but is no application: there the signal takes its default action.
pid_t watcher = 0;

// Async-signal-safe work only.
extern "C" void OnTerminateSignal(int signal) {
    if (getpid() != watcher || requests.fetch_add(1) > 0) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signal, &byDefault, nullptr);
        raise(signal);  // delivered when this handler returns: the process ends
        return;
    }
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

// A modal dialog (a notice, the file requester) holds the main thread in a
// loop of its own until a person answers it; the request to end would wait
// there. Each is dismissed as if cancelled, the innermost first, so that the
// application's loop takes the event.
void DismissModalDialogs() {
    QWidget* dismissed = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr || dialog == dismissed) break;  // not one that can be cancelled
        dismissed = dialog;
        dialog->reject();
    }
}

void PostTerminate() {
    char bytes[16];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
    PostEvent(AppTerminate);
    DismissModalDialogs();
}

}  // namespace

void WatchTerminateSignals() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;  // without it the signals keep their default
    wakeRead = ends[0];
    wakeWrite = ends[1];
    watcher = getpid();
    auto* notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, QApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { PostTerminate(); });

    struct sigaction request {};
    request.sa_handler = OnTerminateSignal;
    request.sa_flags = SA_RESTART;
    sigemptyset(&request.sa_mask);
    for (const int signal : kTerminateSignals) sigaddset(&request.sa_mask, signal);
    for (const int signal : kTerminateSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal, &request, nullptr);
    }
}
