#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "AppTesting.h"
#include "DesktopWatchdog.h"
#include "HandleEvent.h"
#include "HeadlessHome.h"
#include "TStreamMixStreamDriver.h"
#include "XDesktop.h"

// Every window the application opens, on a real X server (Xvfb), as a person
// sees it: the main window, the About window, the file requester and a
// notice are painted on the screen as soon as they show, and stay so. Runs
// under a window manager (openbox), and without one when
// STREAMMIX_WINDOW_MANAGER is "none"; skipped where they cannot be started.
// A test that does not end is ended by the watchdog, saying what it waited
// for; with STREAMMIX_DESKTOP_UNANSWERED_NOTICE set, the notice is left
// unanswered, for a run that shows it does.

namespace {

using namespace std::chrono_literals;
using xdesktop::PlacementOf;
using xdesktop::RunUntil;
using xdesktop::ScreenPixels;

constexpr auto kAtOnce = 1s;

// The colormap the X server has for `window`, and the screen's default one.
xcb_colormap_t ColormapOf(QWidget* window) {
    xcb_connection_t* connection = xdesktop::Connection();
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window->winId())), nullptr),
        &std::free);
    return attributes ? attributes->colormap : XCB_NONE;
}
xcb_colormap_t ScreenColormap() {
    return xcb_setup_roots_iterator(xcb_get_setup(xdesktop::Connection())).data->default_colormap;
}

// The share of `image`'s pixels that are black.
double BlackShare(const QImage& image) {
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) black += (image.pixel(x, y) & 0xffffffu) == 0;
    }
    return image.isNull() ? 1.0 : static_cast<double>(black) / (static_cast<qint64>(image.width()) * image.height());
}

// From inside the loop that runs while `window` shows, just shown: within a
// second the screen over its client area shows exactly what the window draws,
// and a moment later it still does. `name` names it in messages and in the
// pictures saved when it does not.
void ExpectPaintedOnScreen(QWidget* window, const std::string& name) {
    QImage drawn, shown;
    const auto onScreen = [&] {
        const QRect client = PlacementOf(window).client;
        drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (client.size() != drawn.size()) return false;
        shown = ScreenPixels(client);
        return shown == drawn;
    };
    const auto saved = [&] {
        shown.save(QString::fromStdString(name + "-on-screen.png"), "PNG");
        drawn.save(QString::fromStdString(name + "-drawn.png"), "PNG");
        return "; saved as " + name + "-on-screen.png and " + name + "-drawn.png";
    };
    EXPECT_TRUE(RunUntil("the screen to show the " + name, onScreen, kAtOnce))
        << "the screen does not show the " << name << " within a second: " << BlackShare(shown) * 100
        << " % of its client area is black, where the window draws " << BlackShare(drawn) * 100 << " %" << saved();

    RunUntil("a moment with the " + name + " shown", [] { return false; }, 300ms);
    EXPECT_TRUE(RunUntil("the screen to show the " + name + " still", onScreen, kAtOnce))
        << "the " << name << " did not stay painted" << saved();

    EXPECT_EQ(ColormapOf(window), ScreenColormap())
        << "the " << name << " has a colormap of its own: a screen reader that goes colormap by colormap "
        << "(xwd -root) reads it as black where it lies over the main window";
}

// `window` as Qt has it: its class, title and X window, and whether it shows.
std::string Described(const QWidget* window) {
    if (window == nullptr) return "none";
    return std::string(window->metaObject()->className()) + " \"" + window->windowTitle().toStdString() +
           "\", X window 0x" + QString::number(window->internalWinId(), 16).toStdString() +
           (window->isVisible() ? ", shown" : ", not shown");
}

// Calls `whileShown` once, from inside whatever loop runs, when the active
// modal window is one `isIt` takes and shows. Until then, tells the watchdog
// under `name` every modal window it has seen.
class WhenShown {
public:
    WhenShown(std::string name, std::function<bool(QWidget*)> isIt, std::function<void(QWidget*)> whileShown) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, name = std::move(name), isIt = std::move(isIt),
                                                     whileShown = std::move(whileShown)] {
            QWidget* window = QApplication::activeModalWidget();
            ++polls_;
            const std::string sighting = Described(window);
            if (window != nullptr && std::find(sightings_.begin(), sightings_.end(), sighting) == sightings_.end()) {
                sightings_.push_back(sighting);
            }
            const std::string seenSoFar = "polls so far: " + std::to_string(polls_) + "; modal windows seen: " +
                                          (sightings_.empty() ? "none" : Joined(sightings_));
            if (window == nullptr || !isIt(window) || !window->isVisible()) {
                watchdog::Note(name, seenSoFar);
                return;
            }
            timer_.stop();
            seen = true;
            watchdog::Note(name, seenSoFar + "; answering it from inside its loop");
            whileShown(window);
            watchdog::Note(name, seenSoFar + (window->isVisible() ? "; handled it, and it still shows" : "; closed it"));
        });
        timer_.start();
    }
    bool seen = false;

private:
    static std::string Joined(const std::vector<std::string>& texts) {
        std::string joined;
        for (const std::string& text : texts) joined += (joined.empty() ? "" : "; then ") + text;
        return joined;
    }

    QTimer timer_;
    int polls_ = 0;
    std::vector<std::string> sightings_;  // distinct, in the order seen
};

// Clicks `button` as a user does and handles its GadgetAction as the
// application's loop does.
void Press(const Ref<TGadget>& button) {
    static_cast<QPushButton*>(button->Widget())->click();
    const watchdog::Waiting queued("the button's action in the application's queue");
    while (WaitEvent() != GadgetAction) ASSERT_EQ(EventSource(), FrameTimer);  // the display timer runs
    ASSERT_EQ(EventSource(), button);
    EXPECT_EQ(HandleEvent(CurrentEvent()), 0);
}

class DesktopDialogsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* manager = std::getenv("STREAMMIX_WINDOW_MANAGER");
        withoutManager_ = manager != nullptr && std::string(manager) == "none";
        desktop_ = new xdesktop::XDesktop();
        noDesktop_ = desktop_->Start(withoutManager_ ? xdesktop::XDesktop::Manager::None
                                                     : xdesktop::XDesktop::Manager::Openbox);
        if (!noDesktop_.empty()) return;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        apptesting::StartWithoutSound();  // the shared sound server is the device tests' alone
    }
    static void TearDownTestSuite() {
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override {
        if (!noDesktop_.empty()) {
            GTEST_SKIP() << "No X server" << (withoutManager_ ? "" : " with a window manager")
                         << " could be started here (" << noDesktop_
                         << "); the windows are tested on Qt's offscreen platform only.";
        }
        std::printf("on Xvfb %s\n", withoutManager_ ? "without a window manager" : "under openbox");
    }

    static inline xdesktop::XDesktop* desktop_ = nullptr;
    static inline std::string noDesktop_;
    static inline bool withoutManager_ = false;
};

TEST_F(DesktopDialogsTest, TheMainWindowIsPaintedOnScreen) {
    ExpectPaintedOnScreen(mywin->Widget(), "main window");
}

TEST_F(DesktopDialogsTest, TheAboutWindowIsPaintedOnScreenAtOnceWithItsGadgetsInPlace) {
    bool shown = false;
    const watchdog::Waiting closed("the About window to be closed: ShowAbout returns once it is");
    apptesting::WithAboutOpen([&](QWidget* about) {
        shown = true;
        ExpectPaintedOnScreen(about, "about-window");
        // The OK button and the two labels on the screen, each at its place.
        const QRect client = PlacementOf(about).client;
        QList<QWidget*> gadgets;
        QPushButton* ok = nullptr;
        for (QPushButton* button : about->findChildren<QPushButton*>()) {
            if (button->text() == "OK") ok = button;
        }
        ASSERT_NE(ok, nullptr);
        gadgets.push_back(ok);
        for (QLabel* label : about->findChildren<QLabel*>()) gadgets.push_back(label);
        ASSERT_EQ(gadgets.size(), 3);
        for (QWidget* gadget : gadgets) {
            const QImage atItsPlace = ScreenPixels(gadget->geometry().translated(client.topLeft()));
            EXPECT_TRUE(atItsPlace == gadget->grab().toImage().convertToFormat(QImage::Format_RGB32))
                << "the screen does not show the " << gadget->metaObject()->className() << " at " << gadget->x()
                << ", " << gadget->y();
        }
        ok->click();
    });
    EXPECT_TRUE(shown);
}

TEST_F(DesktopDialogsTest, TheFileRequesterIsPaintedOnScreenAtOnce) {
    const WhenShown requester(
        "file requester watcher", [](QWidget* window) { return qobject_cast<QFileDialog*>(window) != nullptr; },
        [](QWidget* dialog) {
            ExpectPaintedOnScreen(dialog, "file-requester");
            static_cast<QDialog*>(dialog)->reject();
        });
    const watchdog::Waiting answered("the file requester to be answered: the Load button's handler returns once it is");
    Press(LoadButton);
    EXPECT_TRUE(requester.seen) << "no file requester showed";
}

TEST_F(DesktopDialogsTest, ANoticeIsPaintedOnScreenAtOnce) {
    const WhenShown notice(
        "notice watcher", [](QWidget* window) { return qobject_cast<QMessageBox*>(window) != nullptr; },
        [](QWidget* box) {
            if (std::getenv("STREAMMIX_DESKTOP_UNANSWERED_NOTICE") != nullptr) {
                watchdog::EndWithin(3s);  // nothing else ends the wait: a run that shows the watchdog does
                return;
            }
            EXPECT_EQ(static_cast<QMessageBox*>(box)->text().toStdString(),
                      "Unable to find streammix audio driver \"no such driver\"");
            ExpectPaintedOnScreen(box, "notice");
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
    const watchdog::Waiting answered("the notice to be answered: Notify returns once its box is dismissed");
    TStreamMixStreamDriver::SetDriver("no such driver");
    EXPECT_TRUE(notice.seen) << "no notice showed";
}

}  // namespace
