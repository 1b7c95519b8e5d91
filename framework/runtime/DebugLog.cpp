#include "DebugLog.h"

namespace {

// Never destroyed: exit handlers, which may run from std::atexit after this
// file's static destructors, may still write to the log.
std::function<void(const std::string&)>& Sink() {
    static auto* sink = new std::function<void(const std::string&)>();
    return *sink;
}

}  // namespace

void DebugLog(std::string_view text) {
    if (Sink()) Sink()(std::string(text));
}

void SetDebugLogSink(std::function<void(const std::string& text)> sink) { Sink() = std::move(sink); }
