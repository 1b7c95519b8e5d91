#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "AppTesting.h"
#include "HandleEvent.h"
#include "HeadlessHome.h"
#include "TStreamMixStreamDriver.h"
#include "XDesktop.h"

// Every window the application opens, on a real X server (Xvfb), as a person
// sees it: the main window, the About window, the file requester and a
// notice are painted on the screen as soon as they show, and stay so. Runs
// under a window manager (openbox), and without one when
// STREAMMIX_WINDOW_MANAGER is "none"; skipped where they cannot be started.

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
    EXPECT_TRUE(RunUntil(onScreen, kAtOnce))
        << "the screen does not show the " << name << " within a second: " << BlackShare(shown) * 100
        << " % of its client area is black, where the window draws " << BlackShare(drawn) * 100 << " %" << saved();

    RunUntil([] { return false; }, 300ms);
    EXPECT_TRUE(RunUntil(onScreen, kAtOnce)) << "the " << name << " did not stay painted" << saved();

    EXPECT_EQ(ColormapOf(window), ScreenColormap())
        << "the " << name << " has a colormap of its own: a screen reader that goes colormap by colormap "
        << "(xwd -root) reads it as black where it lies over the main window";
}

// Calls `whileShown` once, from inside whatever loop runs, when `find` gives
// a window that shows.
class WhenShown {
public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> whileShown) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, find = std::move(find), whileShown = std::move(whileShown)] {
            QWidget* window = find();
            if (window == nullptr || !window->isVisible()) return;
            timer_.stop();
            seen = true;
            whileShown(window);
        });
        timer_.start();
    }
    bool seen = false;

private:
    QTimer timer_;
};

// Clicks `button` as a user does and handles its GadgetAction as the
// application's loop does.
void Press(const Ref<TGadget>& button) {
    static_cast<QPushButton*>(button->Widget())->click();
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
    const WhenShown requester([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                              [](QWidget* dialog) {
                                  ExpectPaintedOnScreen(dialog, "file-requester");
                                  static_cast<QDialog*>(dialog)->reject();
                              });
    Press(LoadButton);
    EXPECT_TRUE(requester.seen) << "no file requester showed";
}

TEST_F(DesktopDialogsTest, ANoticeIsPaintedOnScreenAtOnce) {
    const WhenShown notice([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                           [](QWidget* box) {
                               EXPECT_EQ(static_cast<QMessageBox*>(box)->text().toStdString(),
                                         "Unable to find streammix audio driver \"no such driver\"");
                               ExpectPaintedOnScreen(box, "notice");
                               static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                           });
    TStreamMixStreamDriver::SetDriver("no such driver");
    EXPECT_TRUE(notice.seen) << "no notice showed";
}

}  // namespace
