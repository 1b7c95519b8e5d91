#pragma once

// The sound server as the output tests see it: the shared PulseAudio null
// sink that scripts/test starts (PULSE_SERVER and XDG_RUNTIME_DIR point at
// it), private servers a test starts and kills itself, and what can be
// observed on a server: its sink inputs (one per open output stream) and a
// recording of the null sink's monitor.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundserver {

// Standard output of a /bin/sh command (standard error passes through). The
// command inherits no descriptor beyond the standard three: a server it
// leaves running must not hold this process's pipes open (a death test's
// parent waits for its child's pipe to close).
inline std::string CommandOutput(const std::string& command) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close_range(3, ~0u, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0) output.append(chunk, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    close(out[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return output;
}

// True when the server the environment names answers within a few seconds.
inline bool ServerAnswers() { return CommandOutput("timeout 5 pactl info >/dev/null 2>&1 && echo yes") == "yes\n"; }

// The message for tests that find no server.
inline const char* NoServerHelp() {
    return "no sound server answers: run the tests through scripts/test, which starts a PulseAudio null sink";
}

// The lines of `pactl list short sink-inputs`: one per open output stream,
// each beginning with the stream's index on the server.
inline std::vector<std::string> SinkInputs() {
    std::vector<std::string> lines;
    std::string text = CommandOutput("timeout 5 pactl list short sink-inputs 2>/dev/null");
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Records `frames` stereo float frames of the null sink's monitor, as the
// sink plays them from now on (blocks for their duration, about frames /
// 44,100 s). Fewer frames when the recorder fails.
inline std::vector<float> RecordMonitor(size_t frames) {
    std::vector<float> samples(frames * 2);
    FILE* pipe = popen(
        "exec parec --raw --format=float32le --rate=44100 --channels=2 --latency-msec=10 -d nullsink.monitor",
        "r");
    if (pipe == nullptr) return {};
    const size_t got = std::fread(samples.data(), sizeof(float) * 2, frames, pipe);
    pclose(pipe);  // the recorder ends on its next write into the closed pipe
    samples.resize(got * 2);
    return samples;
}

// Sets or restores one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) saved_ = old, hadValue_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadValue_) setenv(name_.c_str(), saved_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string saved_;
    bool hadValue_ = false;
};

// A PulseAudio server of the test's own with a null sink, started with the
// same script as the shared one and stopped (and its folder removed) on
// destruction. Clients reach it through UseServer. `logLevel` (error, warn,
// notice, info or debug) sets what it writes to Log(); at debug it logs
// every underrun of a stream.
class PrivateServer {
public:
    explicit PrivateServer(const std::string& logLevel = "notice") {
        const char* source = getenv("STREAMMIX_SOURCE_DIR");
        if (source == nullptr) throw std::runtime_error("STREAMMIX_SOURCE_DIR is not set");
        script_ = std::string(source) + "/scripts/pulse-null-sink";
        // The script prints: export STREAMMIX_PULSE_DIR='DIR' XDG_RUNTIME_DIR=...
        const std::string exports =
            CommandOutput("STREAMMIX_PULSE_LOG_LEVEL='" + logLevel + "' '" + script_ + "' start");
        const std::string key = "STREAMMIX_PULSE_DIR='";
        const size_t at = exports.find(key);
        if (at == std::string::npos) throw std::runtime_error("private sound server did not start: " + exports);
        const size_t begin = at + key.size();
        dir_ = exports.substr(begin, exports.find('\'', begin) - begin);
        std::ifstream pidFile(dir_ + "/server.pid");
        pidFile >> pid_;
    }
    ~PrivateServer() { CommandOutput("'" + script_ + "' stop '" + dir_ + "'"); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Address() const { return "unix:" + dir_ + "/pulse/native"; }
    // What the server has logged so far.
    std::string Log() const {
        std::ifstream in(dir_ + "/server.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    pid_t Pid() const { return pid_; }
    // Kills the server at once, as a crash would.
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL);
    }

private:
    std::string script_;
    std::string dir_;
    pid_t pid_ = 0;
};

// Points this process's sound clients at `address` while it lives.
class UseServer {
public:
    UseServer(const std::string& address, const std::string& runtimeDir)
        : server_("PULSE_SERVER", address), runtime_("XDG_RUNTIME_DIR", runtimeDir) {}

private:
    ScopedEnv server_;
    ScopedEnv runtime_;
};

}  // namespace soundserver
