#include "ChildProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "cfile.h"
#include "cmem.h"

namespace {

// ---- Child side: async-signal-safe calls and the body only. ----

// Output nowhere; a crash ends the child by its signal; an orphaned child still ends.
void PrepareChild(int32_t timeLimitMs) {
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        if (devnull > STDERR_FILENO) close(devnull);
    }
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) {
        sigaction(signal, &fallback, nullptr);
        sigaddset(&unblock, signal);
    }
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    alarm(static_cast<unsigned>(timeLimitMs / 1000 + 2));
}

[[noreturn]] void RunChild(int resultFd, int32_t (*body)(const void*), const void* context,
                           int32_t timeLimitMs) noexcept {
    PrepareChild(timeLimitMs);
    int32_t result;
    try {
        result = body(context);
    } catch (...) {
        _exit(1);  // no answer: a failed probe, and nothing of the caller's runs here
    }
    const char* bytes = reinterpret_cast<const char*>(&result);
    size_t written = 0;
    while (written < sizeof result) {
        const ssize_t n = write(resultFd, bytes + written, sizeof result - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        written += static_cast<size_t>(n);
    }
    _exit(0);
}

// ---- Parent side. ----

long MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Reads the child's result from `fd` until `limitMs` has passed. True with
// the result; false at the end of the pipe without one (the child died) or
// at the limit (`timedOut` set).
bool ReadResult(int fd, int32_t limitMs, int32_t& result, bool& timedOut) {
    const long deadline = MonotonicMs() + limitMs;
    char bytes[sizeof result];
    size_t got = 0;
    timedOut = false;
    while (got < sizeof result) {
        const long left = deadline - MonotonicMs();
        if (left <= 0) {
            timedOut = true;
            return false;
        }
        pollfd wait = {fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;
        const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the child ended without a (whole) result
        got += static_cast<size_t>(n);
    }
    std::memcpy(&result, bytes, sizeof result);
    return true;
}

// Waits for this child only. Fails harmlessly (ECHILD) when the kernel or
// the process's own SIGCHLD handler has reaped it already.
void Reap(pid_t child) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

int32_t RunChildProbe(int32_t (*body)(const void*), const void* context, int32_t timeLimitMs) {
    int channel[2];  // the child writes its result into channel[1]
    if (pipe2(channel, O_CLOEXEC) != 0) return kChildProbeFailed;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        RunChild(channel[1], body, context, timeLimitMs);
    }
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        return kChildProbeFailed;
    }
    int32_t result = 0;
    bool timedOut = false;
    const bool answered = ReadResult(channel[0], timeLimitMs, result, timedOut);
    close(channel[0]);
    if (timedOut) kill(child, SIGKILL);
    Reap(child);
    return answered ? result : kChildProbeFailed;
}

ChildProbeSource ProbeSourceOf(IStreamMixStream& stream) {
    ChildProbeSource source;
    if (auto* memory = dynamic_cast<cmem*>(&stream)) {
        source.data = memory->data != nullptr ? memory->data : reinterpret_cast<const uint8_t*>("");
        source.size = memory->size;
        return source;
    }
    auto* file = dynamic_cast<cfile*>(&stream);
    if (file != nullptr && file->file != nullptr) {
        uint8_t first;
        stream.Seek(0);
        stream.Read(&first, 1);
        stream.Seek(0);
        source.fd = fileno(file->file);
        return source;
    }
    if (file != nullptr) return source;  // closed: no source
    stream.Seek(0);
    source.copy.resize(static_cast<size_t>(std::max(0, stream.Size())));
    const int32_t got = std::max(0, stream.Read(source.copy.data(), static_cast<int32_t>(source.copy.size())));
    source.copy.resize(static_cast<size_t>(got));
    stream.Seek(0);
    source.data = source.copy.empty() ? reinterpret_cast<const uint8_t*>("") : source.copy.data();
    source.size = got;
    return source;
}
