/*
 * Implements the shared test helpers: a temporary folder made by mkdtemp and removed with its
 * content, whole-file reads and writes, quoting for /bin/sh, running a shell command, and
 * capturing standard output while the engine's debug log is on. RunCommand joins three of them: it
 * sends the command's output to a file inside a fresh TempDir, prints that file only on failure,
 * and the folder goes away when the call returns. LogCapture ends its capture either in Lines()
 * or, when a test never called it, in its destructor.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "StreamMixLog.h"

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in the buffer itself, so afterwards `pattern` holds the path of
    // the folder it made; an empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/streammix-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failure through `ignored` rather than throwing, so a
    // destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Inside single quotes only the quote itself is special, so each quote closes the quoting,
        // adds an escaped quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

bool RunCommand(const std::string& command) {
    TempDir dir;
    const std::string log = dir.file("output.txt");
    // std::system returns the shell's wait status, so any nonzero value, whether an exit code or a
    // signal, counts as failure and is printed raw.
    const int rc = std::system((command + " >" + ShellQuote(log) + " 2>&1").c_str());
    if (rc != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        std::fprintf(stderr, "command failed (%d): %s\n%s\n", rc, command.c_str(), text.str().c_str());
    }
    return rc == 0;
}

LogCapture::LogCapture() : savedDebug_(DebugEnabled) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    StreamMix_SetDebug(1);
}

LogCapture::~LogCapture() {
    // Restores the debug switch and ends the capture even when a test never asked for the lines,
    // which are then dropped.
    if (capturing_) Lines();
}

std::vector<std::string> LogCapture::Lines() {
    std::vector<std::string> lines;
    if (!capturing_) return lines;
    // Cleared before anything else, so a second call, and the destructor after one, return at
    // once.
    capturing_ = false;
    StreamMix_SetDebug(savedDebug_);
    std::fflush(stdout);
    std::istringstream text(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace testsupport
