#pragma once

#include <cstdint>
#include <string_view>

// What `path` (UTF-8) names: 1 a regular file, 2 a directory, 0 nothing, or
// anything else (a device, a socket, a path holding a NUL byte). Symbolic
// links are followed.
int32_t FileType(std::string_view path);
