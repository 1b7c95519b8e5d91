/*
 * Tests the About window opened through the main window's About button: its title, fixed geometry,
 * two labels and four buttons in creation order; that every way of closing it destroys it, with
 * only the link buttons opening an address; and that main-window clicks, ticks, gadget actions and
 * termination posted while it is open are dropped. SetUp swaps the URL opener and file requester
 * for recorders and installs a RecordingChannel as TrackChannel, and TearDown removes all three.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "AppMain.h"
#include "AppTesting.h"
#include "HeadlessHome.h"
#include "OpenURL.h"
#include "RequestFile.h"

namespace {

using apptesting::AboutWindow;
using apptesting::Event;

// The About window's push button with `text`.
QPushButton* AboutButtonNamed(QWidget* about, const char* text) {
    // Matches on the exact caption among all descendant push buttons; the first match wins.
    for (QPushButton* button : about->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    // A missing caption records a non-fatal failure naming it and returns null; the loop in the
    // first test asserts on the result before using it.
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

class AboutWindowTest : public testing::Test {
protected:
    // Starts the application once per suite with no sound server answering, so no driver starts
    // and nothing plays.
    static void SetUpTestSuite() { apptesting::StartWithoutSound(); }

    void SetUp() override {
        // Records each address instead of opening it and reports success; the lambda captures this
        // fixture.
        SetOpenUrlHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // Counts every file requester the application would show and answers each with an empty
        // std::string.
        SetRequestFileHandler([this](const std::string&, const std::string&, bool, const std::string&) {
            ++requesters;
            return std::string();
        });
        // A fresh channel for each test, so its recorded volumes start empty.
        channel = NewObject<apptesting::RecordingChannel>();
        TrackChannel = channel;
    }
    void TearDown() override {
        // The handlers capture this fixture, which dies after TearDown, so they and the channel
        // are cleared first.
        SetOpenUrlHandler(nullptr);
        SetRequestFileHandler(nullptr);
        TrackChannel = nullptr;
    }

    // Opens the About window as a user does (apptesting::WithAboutOpen) and
    // keeps it in `shown`.
    void WithAboutOpen(const std::function<void(QWidget*)>& whileOpen) {
        apptesting::WithAboutOpen([&](QWidget* about) {
            shown = about;
            whileOpen(about);
        });
    }

    std::vector<std::string> opened;
    int requesters = 0;
    Ref<apptesting::RecordingChannel> channel;
    // QPointer becomes null when the widget is destroyed, which is how the tests tell the window
    // is gone rather than hidden.
    QPointer<QWidget> shown;
};

// True when the queue holds nothing but the display timer's tick, which goes
// on coming; empties it.
bool OnlyTicksQueued() {
    bool ticksOnly = true;
    // Take yields null once the queue is empty; the loop drains every event even after a non-tick
    // is found.
    while (const Ref<TEvent> event = MainEventQueue().Take()) {
        ticksOnly = ticksOnly && event->id == TimerTick && event->source == FrameTimer;
    }
    return ticksOnly;
}

TEST_F(AboutWindowTest, ShowsTheProductTheDisclaimerAndFourButtons) {
    WithAboutOpen([](QWidget* about) {
        EXPECT_EQ(about->windowTitle().toStdString(), "ZODI PHASEWELL V1.0 by VELMAR AUDIO");
        EXPECT_EQ(about->frameGeometry(), QRect(410, 220, 364, 285));
        // Equal minimum and maximum sizes fix the window's size.
        EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "the window cannot be resized";
        // No parent makes it a top-level widget, which is where apptesting::AboutWindow looks for
        // it.
        EXPECT_EQ(about->parentWidget(), nullptr);

        struct Row {
            const char* text;
            QRect geometry;
            bool isDefault;
        };
        const Row buttons[] = {
            {"OK", {142, 210, 75, 23}, true},
            {kWebSiteCaption, {100, 108, 170, 23}, false},
            {"Velmar Audio @ FACEBOOK", {100, 138, 170, 23}, false},
            {"Velmar Audio @ TWITTER", {100, 168, 170, 23}, false},
        };
        for (const Row& row : buttons) {
            QPushButton* button = AboutButtonNamed(about, row.text);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->geometry(), row.geometry) << row.text;
            EXPECT_EQ(button->isDefault(), row.isDefault) << row.text;
            EXPECT_TRUE(button->isVisible()) << row.text;
        }
        EXPECT_EQ(std::string(kWebSiteCaption), "WWW.VELMARAUDIO.EXAMPLE");

        const QList<QLabel*> labels = about->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text().toStdString(), "Varo Phasewell For 44.1k Stereo Tracks");
        EXPECT_EQ(labels[0]->geometry(), QRect(60, 30, 241, 14));
        EXPECT_TRUE(labels[0]->alignment() & Qt::AlignHCenter);
        EXPECT_EQ(labels[1]->text().toStdString(), "This software is As-Is, use this software at own risk.");
        EXPECT_EQ(labels[1]->geometry(), QRect(45, 70, 271, 14));
        EXPECT_TRUE(labels[1]->alignment() & Qt::AlignLeft);

        // The gadgets in the order they were made: OK, two labels, three links.
        std::vector<std::string> order;
        // children() lists direct children in the order they were made; labels are cut to their
        // first four characters for the comparison.
        for (QObject* child : about->children()) {
            if (auto* button = qobject_cast<QPushButton*>(child)) order.push_back(button->text().toStdString());
            if (auto* label = qobject_cast<QLabel*>(child)) order.push_back(label->text().left(4).toStdString());
        }
        EXPECT_EQ(order, (std::vector<std::string>{"OK", "Varo", "This", kWebSiteCaption, "Velmar Audio @ FACEBOOK",
                                                   "Velmar Audio @ TWITTER"}));
        // Closing with OK lets WithAboutOpen return; OK must open no address.
        AboutButtonNamed(about, "OK")->click();
    });
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutWindowTest, EachWayOutClosesItAndOnlyLinksOpenTheirAddress) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> close;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"OK", [](QWidget* about) { AboutButtonNamed(about, "OK")->click(); }, {}},
        {"web site", [](QWidget* about) { AboutButtonNamed(about, kWebSiteCaption)->click(); },
         {"https://www.velmaraudio.example/"}},
        {"first network", [](QWidget* about) { AboutButtonNamed(about, "Velmar Audio @ FACEBOOK")->click(); },
         {"https://www.facebook.com/velmaraudio"}},
        {"second network", [](QWidget* about) { AboutButtonNamed(about, "Velmar Audio @ TWITTER")->click(); },
         {"https://twitter.com/velmaraudio"}},
        {"its close box", [](QWidget* about) { about->close(); }, {}},
        // The main window's close box closes the About window only; the
        // program goes on (the exit guard would fail this test otherwise).
        {"the main window's close box", [](QWidget*) { mywin->Widget()->close(); }, {}},
    };
    // Each case reopens the window, with the recorded addresses cleared first, so one case's
    // result cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        WithAboutOpen(c.close);
        EXPECT_EQ(opened, c.opened);
        // Null here means the window was destroyed, not just hidden.
        EXPECT_EQ(shown, nullptr) << "the About window is gone";
        EXPECT_EQ(AboutWindow(), nullptr);
        // Closing must leave nothing queued but display ticks.
        EXPECT_TRUE(OnlyTicksQueued());
    }
    // Closing through the main window's close box must leave the main window shown.
    EXPECT_TRUE(mywin->Widget()->isVisible());
}

TEST_F(AboutWindowTest, WhileItIsOpenTheMainWindowsActionsTicksAndTerminationAreDropped) {
    // Known values set before opening, to compare against once the window has closed.
    PlotX = 10.0f;
    SetSliderValue(VolumeSlider, 19);
    WithAboutOpen([](QWidget* about) {
        static_cast<QPushButton*>(LoadButton->Widget())->click();
        static_cast<QPushButton*>(ExitButton->Widget())->click();
        // Moves the knob widget itself, so the slider shows 4 even though no volume change is
        // handled.
        static_cast<QSlider*>(VolumeSlider->Widget())->setValue(4);
        static_cast<QPushButton*>(AboutButton->Widget())->click();
        // Posted straight into the queue while the window is open; none of these may take effect.
        PostEvent(AppTerminate);
        PostEvent(TimerTick, FrameTimer);
        PostEvent(GadgetAction, mywin);
        AboutButtonNamed(about, "OK")->click();
    });
    EXPECT_EQ(requesters, 0) << "no requester was shown";
    EXPECT_TRUE(channel->volumes.empty()) << "no volume was applied";
    EXPECT_EQ(SliderValue(VolumeSlider), 4) << "the knob shows a value that was never applied";
    // Running still 1 shows the posted termination was dropped.
    EXPECT_EQ(Running, 1);
    EXPECT_EQ(PlotX, 10.0f) << "the display stood still";
    EXPECT_TRUE(OnlyTicksQueued());
    EXPECT_EQ(AboutWindow(), nullptr);
}

}  // namespace
