#pragma once

#include <functional>
#include <string>
#include <string_view>

// The application's debug log. It writes nowhere unless a sink is set: a
// normal run shows nothing.
void DebugLog(std::string_view text);

// Receives every DebugLog text from then on; an empty sink writes nowhere.
void SetDebugLogSink(std::function<void(const std::string& text)> sink);
