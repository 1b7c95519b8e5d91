#include "GuiModule.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <string>

#include "ModuleOnce.h"
#include "Notify.h"
#include "RuntimeModule.h"
#include "ScreenColormap.h"
#include "TEvent.h"
#include "TGadget.h"
#include "TerminateSignals.h"

namespace {

// Turns the platform's request to quit into an AppTerminate event; the
// application decides what to do with it.
class QuitToEvent : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            PostEvent(AppTerminate);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void ShowNotice(const std::string& caption, const std::string& text, bool serious) {
    const QString title = QString::fromStdString(caption);
    const QString message = QString::fromStdString(text);
    if (serious) {
        QMessageBox::critical(DialogParent(), title, message);
    } else {
        QMessageBox::information(DialogParent(), title, message);
    }
}

}  // namespace

int32_t InitGuiDriverModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();

    if (QCoreApplication::instance() == nullptr) {
        // The program's name only: its arguments are not Qt's options
        // (-reverse, -platform, -style and the like). Qt keeps argc and argv
        // for the application's life: static storage.
        static std::string name = AppArgs().empty() ? "stereo-monitor" : AppArgs().front();
        static char* argv[] = {name.data(), nullptr};
        static int argc = 1;
        new QApplication(argc, argv);  // lives until the process ends
    }
    QApplication::setQuitOnLastWindowClosed(false);
    UseScreenColormap();
    auto* quitFilter = new QuitToEvent();
    quitFilter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(quitFilter);
    WatchTerminateSignals();
    SetPlatformNotifyHandler(ShowNotice);
    return 0;
}

void PollSystem() {
    InitGuiDriverModule();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DeleteFreedWidgets();
}

void DeleteFreedWidgets() {
    // processEvents leaves deleteLater's work to an event loop's exec, which
    // this framework never runs: the application's loop is WaitEvent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
