/*
 * Gives RequestFile to a replaceable handler kept in a never-freed static. While that handler is
 * empty, a Qt open or save dialog is shown over DialogParent. The dialog's title, starting path
 * and filter come from the caller's text, and the filter is converted through FileFilter.
 */
#include "RequestFile.h"

#include <QFileDialog>

#include "FileFilter.h"
#include "GuiModule.h"
#include "TGadget.h"

namespace {

RequestFileHandler& Handler() {
    static auto* handler = new RequestFileHandler();
    return *handler;
}

std::string AskWithDialog(const std::string& text, const std::string& filter, bool save, const std::string& path) {
    InitGuiDriverModule();
    const QString title = QString::fromStdString(text);
    const QString start = QString::fromStdString(path);
    const QString filters = QtFileDialogFilter(ParseFileFilter(filter));
    QWidget* parent = DialogParent();
    // Both dialog calls are modal. They return an empty string when the user cancels, and that
    // empty string is passed straight back to the caller.
    const QString chosen = save ? QFileDialog::getSaveFileName(parent, title, start, filters)
                                : QFileDialog::getOpenFileName(parent, title, start, filters);
    return chosen.toStdString();  // UTF-8
}

}  // namespace

std::string RequestFile(std::string_view text, std::string_view filter, int32_t save, std::string_view path) {
    // An empty std::function tests false, so the dialog is used. Binding AskWithDialog to the
    // const reference makes a temporary that lives for the whole call.
    const RequestFileHandler& handler = Handler() ? Handler() : AskWithDialog;
    return handler(std::string(text), std::string(filter), save != 0, std::string(path));
}

void SetRequestFileHandler(RequestFileHandler handler) { Handler() = std::move(handler); }
