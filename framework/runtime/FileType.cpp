#include "FileType.h"

#include <sys/stat.h>

#include <string>

int32_t FileType(std::string_view path) {
    // A NUL byte ends a C path early: the path as given names no file.
    if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
    const std::string cpath(path);
    struct stat info {};
    if (::stat(cpath.c_str(), &info) != 0) return 0;
    if (S_ISREG(info.st_mode)) return 1;
    if (S_ISDIR(info.st_mode)) return 2;
    return 0;
}
