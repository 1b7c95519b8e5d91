#include "Notify.h"

#include <cstdio>

std::string AppTitle;

namespace {

// Both are never destroyed: exit handlers, which may run from std::atexit
// after this file's static destructors, may still show notices.

NotifyHandler& CallerHandler() {
    static auto* handler = new NotifyHandler();
    return *handler;
}

NotifyHandler& PlatformHandler() {
    static auto* handler = new NotifyHandler();
    return *handler;
}

}  // namespace

void Notify(std::string_view text, int32_t serious) {
    const std::string message(text);
    if (CallerHandler()) {
        CallerHandler()(AppTitle, message, serious != 0);
    } else if (PlatformHandler()) {
        PlatformHandler()(AppTitle, message, serious != 0);
    } else {
        std::fprintf(stderr, "%s: %s\n", AppTitle.c_str(), message.c_str());
    }
}

void SetNotifyHandler(NotifyHandler handler) { CallerHandler() = std::move(handler); }

void SetPlatformNotifyHandler(NotifyHandler handler) { PlatformHandler() = std::move(handler); }
