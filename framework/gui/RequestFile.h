#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Shows the file requester over the application's window (DialogParent in
// TGadget.h) and returns the chosen path (UTF-8), or the empty string when
// the user cancels. `text` is the requester's title; `filter` is as
// FileFilter.h describes; `save` 0 asks for an existing file to open, non-zero
// for a file to save; `path` is the folder or file to start at.
std::string RequestFile(std::string_view text, std::string_view filter = "", int32_t save = 0,
                        std::string_view path = "");

// Who answers RequestFile: Qt's file dialog, unless a caller (a test) sets its
// own; an empty handler gives the dialog back.
using RequestFileHandler =
    std::function<std::string(const std::string& text, const std::string& filter, bool save, const std::string& path)>;
void SetRequestFileHandler(RequestFileHandler handler);
