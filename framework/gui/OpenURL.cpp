/*
 * OpenURL hands the URL to a replaceable handler kept in a never-freed static. While that handler
 * is empty, the URL goes to Qt's desktop services, after the GUI module has been started.
 */
#include "OpenURL.h"

#include <QDesktopServices>
#include <QUrl>

#include "GuiModule.h"

namespace {

OpenUrlHandler& Handler() {
    static auto* handler = new OpenUrlHandler();
    return *handler;
}

bool OpenWithDesktop(const std::string& url) {
    InitGuiDriverModule();
    return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(url)));
}

}  // namespace

int32_t OpenURL(std::string_view url) {
    const OpenUrlHandler& handler = Handler() ? Handler() : OpenWithDesktop;
    return handler(std::string(url)) ? 1 : 0;
}

void SetOpenUrlHandler(OpenUrlHandler handler) { Handler() = std::move(handler); }
