/*
 * Turns the framework's filter text into groups, and groups into Qt's dialog filter string;
 * RequestFile applies the two in that order.
 */
#include "FileFilter.h"

#include <QStringList>

#include "Strings.h"

std::vector<FileFilterGroup> ParseFileFilter(std::string_view filter) {
    std::vector<FileFilterGroup> groups;
    for (const std::string& text : StringSplit(filter, ";")) {
        if (text.empty()) continue;
        FileFilterGroup group;
        const int32_t colon = StringFind(text, ":");
        // Without a colon the whole text serves as both label and list: "wav,flac" gives the label
        // "wav,flac" with the extensions wav and flac.
        group.label = colon < 0 ? text : text.substr(0, static_cast<size_t>(colon));
        const std::string list = colon < 0 ? text : text.substr(static_cast<size_t>(colon) + 1);
        for (std::string& extension : StringSplit(list, ",")) {
            if (!extension.empty()) group.extensions.push_back(std::move(extension));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

QString QtFileDialogFilter(const std::vector<FileFilterGroup>& groups) {
    QStringList entries;
    for (const FileFilterGroup& group : groups) {
        QStringList patterns;
        for (const std::string& extension : group.extensions) {
            // "wav" becomes "*.wav"; "*" stays "*".
            patterns << (extension == "*" ? QStringLiteral("*") : QStringLiteral("*.") + QString::fromStdString(extension));
        }
        // A group whose list is empty, as in "Docs:", matches any file: "Docs (*)".
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        entries << QString::fromStdString(group.label) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
    }
    return entries.join(QStringLiteral(";;"));
}
