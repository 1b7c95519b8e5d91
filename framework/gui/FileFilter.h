#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// A file requester's filter text: groups separated by ";", each a label, a
// colon and comma-separated extensions without dots ("*" for any file), as in
//     All supported:flac,wav;Waveform audio ".wav":wav;All Files:*
// A group without a colon is a list of extensions labelled with itself;
// empty groups and empty extensions are passed over.
struct FileFilterGroup {
    std::string label;
    std::vector<std::string> extensions;

    bool operator==(const FileFilterGroup& other) const {
        return label == other.label && extensions == other.extensions;
    }
};

std::vector<FileFilterGroup> ParseFileFilter(std::string_view filter);

// The groups as Qt's file-dialog filter, one file-type entry per group:
// "label (*.ext1 *.ext2)" joined by ";;". Empty for no groups.
QString QtFileDialogFilter(const std::vector<FileFilterGroup>& groups);
