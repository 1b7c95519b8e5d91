#include "GuiModule.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <string>
#include <vector>

#include "ModuleOnce.h"
#include "Notify.h"
#include "RuntimeModule.h"
#include "TGadget.h"
#include "TEvent.h"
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
        // Qt keeps argc and argv for the application's life: static storage.
        static std::vector<std::string> args = AppArgs();
        if (args.empty()) args.push_back("stereo-monitor");
        static std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        static int argc = static_cast<int>(args.size());
        new QApplication(argc, argv.data());  // lives until the process ends
    }
    QApplication::setQuitOnLastWindowClosed(false);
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
