#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Opens `url` with the system's default handler (a web address in the
// browser). 1 when the system took it, else 0.
int32_t OpenURL(std::string_view url);

// Who opens it: Qt's desktop services, unless a caller (a test) sets its own;
// an empty handler gives them back.
using OpenUrlHandler = std::function<bool(const std::string& url)>;
void SetOpenUrlHandler(OpenUrlHandler handler);
