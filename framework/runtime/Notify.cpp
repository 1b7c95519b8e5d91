#include "Notify.h"

#include <cstdio>

std::string AppTitle;

namespace {

NotifyHandler& CallerHandler() {
    static NotifyHandler handler;
    return handler;
}

NotifyHandler& PlatformHandler() {
    static NotifyHandler handler;
    return handler;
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
