/*
 * Checks the Qt side of the system services: filter strings parsed into groups and turned into Qt
 * name filters, the file requester shown as a real QFileDialog, the window that notices and the
 * requester open over, and the replaceable handlers for file requests and URLs. Dialog tests queue
 * their answer with a zero-delay QTimer before calling the blocking function. The answer then runs
 * inside the dialog's own event loop, so the helper must be armed first. Tests that open windows
 * or dialogs call InitGuiDriverModule first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FileFilter.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "Notify.h"
#include "OpenURL.h"
#include "RequestFile.h"
#include "TGadget.h"
#include "TestSupport.h"

namespace {

// Each ';'-separated group is 'description:extensions'. The description is the text before the
// colon, so the quotes and commas in the tracker group stay in it. Each extension becomes '*.ext',
// the patterns are joined by spaces, and the groups are joined by ';;'.
TEST(FileFilter, GroupsBecomeOneFileTypeEntryEach) {
    const std::string music =
        "All supported:flac,wav,ogg,mod,xm,it,s3m;Free lossless audio codec \".flac\":flac;"
        "Waveform audio \".wav\":wav;OggVorbis \".ogg\":ogg;"
        "Tracker modules \".mod,.xm,.it,.s3m\":mod,xm,it,s3m;All Files:*";
    const std::vector<FileFilterGroup> groups = ParseFileFilter(music);
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[0], (FileFilterGroup{"All supported", {"flac", "wav", "ogg", "mod", "xm", "it", "s3m"}}));
    EXPECT_EQ(groups[4], (FileFilterGroup{"Tracker modules \".mod,.xm,.it,.s3m\"", {"mod", "xm", "it", "s3m"}}));
    EXPECT_EQ(groups[5], (FileFilterGroup{"All Files", {"*"}}));
    // Worked example: the group 'Waveform audio ".wav":wav' becomes 'Waveform audio ".wav"
    // (*.wav)', and 'All Files:*' keeps '*' bare as '(*)'.
    EXPECT_EQ(QtFileDialogFilter(groups).toStdString(),
              "All supported (*.flac *.wav *.ogg *.mod *.xm *.it *.s3m);;"
              "Free lossless audio codec \".flac\" (*.flac);;Waveform audio \".wav\" (*.wav);;"
              "OggVorbis \".ogg\" (*.ogg);;Tracker modules \".mod,.xm,.it,.s3m\" (*.mod *.xm *.it *.s3m);;"
              "All Files (*)");

    struct Case {
        std::string filter, qt;
    };
    // Edge cases: an empty filter gives an empty Qt filter, and an empty extension list becomes
    // '(*)'. A group without a colon serves as both description and extensions, so 'png,jpg'
    // becomes 'png,jpg (*.png *.jpg)'. Empty groups and empty extensions are dropped.
    const Case cases[] = {
        {"", ""},
        {"All supported:;All Files:*", "All supported (*);;All Files (*)"},
        {"png,jpg", "png,jpg (*.png *.jpg)"},
        {";;Images:png,,jpg;", "Images (*.png *.jpg)"},
    };
    for (const Case& c : cases) {
        // The filter is printed in quotes so that an empty one still shows in a failure message.
        EXPECT_EQ(QtFileDialogFilter(ParseFileFilter(c.filter)).toStdString(), c.qt) << '"' << c.filter << '"';
    }
}

// Answers the file dialog that RequestFile is about to show, from inside its
// loop: picks `path`, or cancels when it is empty. Records the file types the
// dialog offers.
void AnswerTheDialog(std::string path, QStringList* offered) {
    // The lambda runs only once an event loop turns, which is after RequestFile has shown its
    // modal dialog. `path` is captured by value because this helper returns before the lambda
    // runs, so `offered` must outlive the call.
    QTimer::singleShot(0, [path, offered] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            std::fprintf(stderr, "no file dialog to answer\n");
            // Aborting ends the run at once instead of letting the test go on without the dialog
            // being answered.
            std::abort();
        }
        *offered = dialog->nameFilters();
        if (path.empty()) {
            dialog->reject();
        } else {
            dialog->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, which checks the file
        }
    });
}

TEST(RequestFile, TheDialogOffersEachGroupAndGivesTheUtf8PathOrNothing) {
    InitGuiDriverModule();
    testsupport::TempDir dir;
    // The file name is given as raw UTF-8 bytes, so the path RequestFile returns must match it
    // byte for byte.
    const std::string track = dir.file("\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0 \xe6\x97\xa5.flac");
    testsupport::WriteFileBytes(track, {1, 2, 3});
    const std::string filter = "All supported:flac,wav;Tracker modules \".mod,.xm\":mod,xm;All Files:*";

    QStringList offered;
    AnswerTheDialog("", &offered);
    // An empty path makes the helper reject the dialog, and a cancelled request gives an empty
    // string.
    EXPECT_EQ(RequestFile("", filter, 0, dir.path()), "") << "cancelled";
    // The dialog lists one name filter per group, in the filter's order.
    EXPECT_EQ(offered, (QStringList{"All supported (*.flac *.wav)", "Tracker modules \".mod,.xm\" (*.mod *.xm)",
                                    "All Files (*)"}));

    // `offered` is overwritten by the second answer, and the file really exists because the file
    // dialog's own accept checks it.
    AnswerTheDialog(track, &offered);
    EXPECT_EQ(RequestFile("", filter, 0, dir.path()), track);
}

// Closes the notice or requester about to show, from inside its loop, and
// records the window it opened over.
void CloseTheDialog(QWidget** parent) {
    // Queued like AnswerTheDialog, this one accepts any modal dialog, so it serves Notify as well
    // as RequestFile.
    QTimer::singleShot(0, [parent] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            std::fprintf(stderr, "no dialog to close\n");
            std::abort();
        }
        *parent = dialog->parentWidget();
        // Rejecting closes the dialog, so the blocking call that showed it returns.
        static_cast<QDialog*>(dialog)->reject();
    });
}

TEST(SystemServices, NoticesAndTheRequesterOpenOverTheApplicationsWindow) {
    InitGuiDriverModule();
    // `about` is made last, so when `parent` turns out to be `main`, that shows the active window
    // was chosen over the newest one.
    const Ref<TGadget> main = CreateWindow("main", 48, 100, 400, 300, nullptr, kWindowTitled);
    const Ref<TGadget> about = CreateWindow("about", 410, 220, 364, 285, nullptr, kWindowTitled);
    const std::function<void()> dialogs[] = {
        [] { Notify("Unable to start", 1); },
        [] { Notify("Note"); },
        [] { RequestFile("", "All Files:*"); },
    };
    for (const auto& show : dialogs) {
        ActivateGadget(main);
        // Activation arrives through the event loop, so the loop polls up to 100 times for Qt to
        // report `main` as active.
        for (int i = 0; i < 100 && QApplication::activeWindow() != main->Widget(); ++i) PollSystem();
        ASSERT_EQ(QApplication::activeWindow(), main->Widget());
        QWidget* parent = nullptr;
        CloseTheDialog(&parent);
        // This call blocks until the queued lambda closes the dialog, so `parent` is set by the
        // time the check below runs.
        show();
        EXPECT_EQ(parent, main->Widget()) << "the active window, not the last made";
    }

    // With no window active: the last made that shows.
    FreeGadget(main);
    // Polling lets Qt process the freed window, so no window is active afterwards.
    PollSystem();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QWidget* parent = nullptr;
    CloseTheDialog(&parent);
    Notify("Note");
    EXPECT_EQ(parent, about->Widget());
    FreeGadget(about);
    PollSystem();
}

// With a handler set, no dialog or browser is involved, so this test needs no GUI module.
TEST(SystemServices, RequesterAndUrlsGoThroughReplaceableHandlers) {
    struct Asked {
        std::string text, filter, path;
        bool save;
    };
    std::vector<Asked> asked;
    std::vector<std::string> answers = {"", "/music/\xe6\x97\xa5\xe6\x9c\xac.flac"};
    // The handler answers from `answers` in order: the first call is cancelled and the second gets
    // a path.
    SetRequestFileHandler([&](const std::string& text, const std::string& filter, bool save, const std::string& path) {
        asked.push_back({text, filter, path, save});
        std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    // A save flag of 0 reaches the handler as false, and 1 as true, as the checks on `asked` show.
    EXPECT_EQ(RequestFile("", "Waveform audio \".wav\":wav", 0, ""), "") << "cancelled";
    EXPECT_EQ(RequestFile("Pick", "All Files:*", 1, "/music"), "/music/\xe6\x97\xa5\xe6\x9c\xac.flac");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].filter, "Waveform audio \".wav\":wav");
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(asked[1].text, "Pick");
    EXPECT_TRUE(asked[1].save);
    EXPECT_EQ(asked[1].path, "/music");
    // Clearing the handler keeps later calls from reaching the locals it captured by reference,
    // which end with this test.
    SetRequestFileHandler(nullptr);

    std::vector<std::string> opened;
    SetOpenUrlHandler([&](const std::string& url) {
        opened.push_back(url);
        // The handler's bool becomes OpenURL's result: true gives 1, false gives 0.
        return url.rfind("https://", 0) == 0;
    });
    EXPECT_EQ(OpenURL("https://example.org/"), 1);
    EXPECT_EQ(OpenURL("nowhere"), 0);
    // A failing URL still reaches the handler. Only the result differs.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/", "nowhere"}));
    SetOpenUrlHandler(nullptr);
}

}  // namespace
