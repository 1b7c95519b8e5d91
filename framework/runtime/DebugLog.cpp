#include "DebugLog.h"

namespace {

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void DebugLog(std::string_view text) {
    if (Sink()) Sink()(std::string(text));
}

void SetDebugLogSink(std::function<void(const std::string& text)> sink) { Sink() = std::move(sink); }
