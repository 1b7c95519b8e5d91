#include "DumbProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "DumbClock.h"

namespace {

// The child's exit codes: kReadBy + the reader's index means read and
// rendered without fault. Any other ending is a failed probe.
constexpr int kReadBy = 80;
constexpr int kNoReader = 90;
constexpr int kNoRenderer = 91;

constexpr int32_t kBlockFrames = 1024;

// ---- Child side: async-signal-safe calls and DUMB only. ----

// A DUMB file read with pread from offset 0 of a descriptor, through a small
// buffer. DUMB's close does nothing to it.
struct PreadFile {
    int fd;
    long offset;        // of the next byte DUMB reads
    long bufferStart;   // file offset of buffer[0]
    long bufferLength;  // valid bytes in buffer
    unsigned char buffer[16384];
};

// The child's one PreadFile: static storage, so that the child allocates
// nothing the parent's readers will not, and zero-initialised, so that no
// guard or constructor runs after fork.
PreadFile childFile;

// Makes `offset` readable from the buffer; false at the end or on an error.
bool Buffer(PreadFile& file) {
    if (file.offset >= file.bufferStart && file.offset < file.bufferStart + file.bufferLength) return true;
    ssize_t n;
    do {
        n = pread(file.fd, file.buffer, sizeof file.buffer, file.offset);
    } while (n < 0 && errno == EINTR);
    file.bufferStart = file.offset;
    file.bufferLength = n > 0 ? n : 0;
    return file.bufferLength > 0;
}

void* PreadOpen(const char*) { return nullptr; }  // only dumbfile_open_ex is used

int PreadSkip(void* f, long n) {
    auto& file = *static_cast<PreadFile*>(f);
    if (n < 0) return -1;
    file.offset += n;
    return 0;
}

int PreadGetc(void* f) {
    auto& file = *static_cast<PreadFile*>(f);
    if (!Buffer(file)) return -1;
    const int byte = file.buffer[file.offset - file.bufferStart];
    ++file.offset;
    return byte;
}

long PreadGetnc(char* out, long n, void* f) {
    auto& file = *static_cast<PreadFile*>(f);
    long copied = 0;
    while (copied < n && Buffer(file)) {
        long k = file.bufferStart + file.bufferLength - file.offset;
        if (k > n - copied) k = n - copied;
        std::memcpy(out + copied, file.buffer + (file.offset - file.bufferStart), static_cast<size_t>(k));
        copied += k;
        file.offset += k;
    }
    return copied;
}

void PreadClose(void*) {}

DUMBFILE_SYSTEM preadSystem = {PreadOpen, PreadSkip, PreadGetc, PreadGetnc, PreadClose};

DUMBFILE* OpenSource(const DumbProbeSource& source, PreadFile& file) {
    if (source.data != nullptr)
        return dumbfile_open_memory(reinterpret_cast<const char*>(source.data), source.size > 0 ? source.size : 0);
    file.fd = source.fd;
    file.offset = 0;
    file.bufferStart = 0;
    file.bufferLength = 0;
    return dumbfile_open_ex(&file, &preadSystem);
}

// Output nowhere; a crash ends the child by its signal, whatever handler the
// parent installed; an orphaned child still ends.
void PrepareChild() {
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
    alarm(static_cast<unsigned>(kDumbProbeTimeLimitMs / 1000 + 2));
}

[[noreturn]] void RunChild(const DumbProbeSource& source) {
    PrepareChild();
    DUMBFILE* dumbFile = nullptr;
    DUH* module = nullptr;
    int32_t reader = 0;
    for (; reader < kDumbReaderCount; ++reader) {
        if (dumbFile != nullptr) dumbfile_close(dumbFile);
        dumbFile = OpenSource(source, childFile);
        if (dumbFile == nullptr) _exit(kNoReader);
        module = kDumbReaders[reader](dumbFile);
        if (module != nullptr) break;
    }
    if (module == nullptr) _exit(kNoReader);

    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(module, 0, 2, 0);
    if (renderer == nullptr) _exit(kNoRenderer);
    const double songFrames = static_cast<double>(duh_get_length(module)) * kDumbSampleRate / 65536.0;
    long frames = kDumbProbeAudioSeconds * kDumbSampleRate;
    if (songFrames < frames) frames = songFrames > kBlockFrames ? static_cast<long>(songFrames) : kBlockFrames;
    short pcm[2 * kBlockFrames];
    for (long done = 0; done < frames;) {
        const long n = duh_render(renderer, 16, 0, 1.0f, kDumbDelta, kBlockFrames, pcm);
        if (n <= 0) break;
        done += n;
    }
    duh_end_sigrenderer(renderer);
    unload_duh(module);
    dumbfile_close(dumbFile);
    _exit(kReadBy + reader);
}

// ---- Parent side. ----

long MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Waits until the other end of `fd` is closed (the child ended) or
// `limitMs` has passed; true when it was closed.
bool WaitForHangUp(int fd, int32_t limitMs) {
    const long deadline = MonotonicMs() + limitMs;
    for (;;) {
        const long left = deadline - MonotonicMs();
        if (left <= 0) return false;
        pollfd wait = {fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

pid_t Reap(pid_t child, int* status, int options) {
    pid_t reaped;
    do {
        reaped = waitpid(child, status, options);
    } while (reaped < 0 && errno == EINTR);
    return reaped;
}

}  // namespace

int32_t DumbProbeModule(const DumbProbeSource& source) {
    if (source.data == nullptr && source.fd < 0) return -1;
    int hangUp[2];  // the child holds the write end until it ends
    if (pipe2(hangUp, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(hangUp[0]);
        RunChild(source);
    }
    close(hangUp[1]);
    if (child < 0) {
        close(hangUp[0]);
        return -1;
    }
    const bool ended = WaitForHangUp(hangUp[0], kDumbProbeTimeLimitMs);
    close(hangUp[0]);

    int status = 0;
    pid_t reaped = ended ? Reap(child, &status, 0) : Reap(child, &status, WNOHANG);
    if (reaped == 0) {  // still running at the limit
        kill(child, SIGKILL);
        Reap(child, &status, 0);
        return -1;
    }
    if (reaped != child || !WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    return code >= kReadBy && code < kReadBy + kDumbReaderCount ? code - kReadBy : -1;
}
