#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The application's title: the caption of every notice box. Empty until the
// application sets it.
extern std::string AppTitle;

// Shows a notice box with `text`, captioned with AppTitle, and returns when
// the user has dismissed it. `serious` non-zero marks it as an error.
void Notify(std::string_view text, int32_t serious = 0);

// Who shows a notice. The GUI installs the platform's message box; a caller
// (a test) may put its own in front of it, for one that answers without a
// person.
using NotifyHandler = std::function<void(const std::string& caption, const std::string& text, bool serious)>;

// The caller's handler; it wins over the platform's. An empty one gives the
// platform's back.
void SetNotifyHandler(NotifyHandler handler);
// The platform's handler, used while no caller's handler is set. Without
// either, a notice is written to standard error.
void SetPlatformNotifyHandler(NotifyHandler handler);
