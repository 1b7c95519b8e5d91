#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AppTesting.h"
#include "ChannelList.h"
#include "DisplayTick.h"
#include "Draw2D.h"
#include "FileFilter.h"
#include "GuiModule.h"
#include "HandleEvent.h"
#include "HeadlessHome.h"
#include "Incbin.h"
#include "Notify.h"
#include "SoundServer.h"
#include "StreamMixOperations.h"
#include "TAudioDriver.h"
#include "TestSupport.h"
#include "TrackLoading.h"
#include "WavBytes.h"

// The application as a user drives it, with sound going to the test command's
// null sink: tracks picked in the real file requester, the track-bar moved,
// the display timer's ticks handled, and what the sink plays recorded.

namespace {

using apptesting::Count;
using apptesting::Shown;

const QRgb kLeft = qRgb(32, 104, 32);
const QRgb kRight = qRgb(32, 32, 104);
const QRgb kMark = qRgb(230, 88, 99);

// A 44,100 Hz stereo 16-bit WAV of `seconds`, each frame from `frame(k)`,
// which gives {left, right} as 16-bit values.
wavbytes::Bytes Wav(double seconds, const std::function<std::pair<int16_t, int16_t>(int)>& frame) {
    wavbytes::Bytes samples;
    for (int k = 0; k < static_cast<int>(seconds * 44100); ++k) {
        const auto [left, right] = frame(k);
        wavbytes::Put16(samples, static_cast<uint16_t>(left));
        wavbytes::Put16(samples, static_cast<uint16_t>(right));
    }
    return wavbytes::Riff({wavbytes::Fmt(1, 2, 44100, 16), wavbytes::Data(samples)});
}
void WriteWav(const std::string& path, double seconds, const std::function<std::pair<int16_t, int16_t>(int)>& frame) {
    testsupport::WriteFileBytes(path, Wav(seconds, frame));
}

// A minute-long track whose every frame is {left, right} (16-bit values;
// 16384 is 0.5).
wavbytes::Bytes LevelTrack(int16_t left, int16_t right) {
    return Wav(60.0, [=](int) { return std::pair{left, right}; });
}
void WriteLevelTrack(const std::string& path, int16_t left, int16_t right) {
    testsupport::WriteFileBytes(path, LevelTrack(left, right));
}

// Answers the file requester that is about to show, from inside its loop:
// records its file types, then picks `path`, or cancels when it is empty.
void AnswerTheRequester(std::string path, QStringList* offered) {
    auto* watcher = new QTimer();
    watcher->setInterval(5);
    QObject::connect(watcher, &QTimer::timeout, [watcher, path, offered] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        watcher->stop();
        watcher->deleteLater();
        *offered = dialog->nameFilters();
        if (path.empty()) {
            dialog->reject();
        } else {
            dialog->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    watcher->start();
}

// Takes and handles the application's events, as its loop does, until
// `done` holds after one; false when it does not within 20 s.
bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        if (std::chrono::steady_clock::now() > end) return false;
        WaitEvent();
        HandleEvent(CurrentEvent());
    } while (!done());
    return true;
}

// True when, within 20 s, the sink plays a whole tenth of a second of frames
// that all satisfy `frame(left, right)`.
bool SinkPlays(const std::function<bool(float, float)>& frame) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<float> samples = soundserver::RecordMonitor(4410);
        bool all = samples.size() == 4410 * 2;
        for (size_t i = 0; all && i < samples.size(); i += 2) all = frame(samples[i], samples[i + 1]);
        if (all) return true;
    }
    return false;
}

// The tracks' levels as 16-bit values, and as the engine plays them (it
// scales 16-bit samples by 1 / 32767). Each lies mid-pixel on its trace.
constexpr int16_t kStereoLeft = 16548;   // y 170.50
constexpr int16_t kStereoRight = -8356;  // y 329.50
constexpr int16_t kMonoLevel = 12288;    // y 157.50 and 392.50
double Level(int16_t value) { return value / 32767.0; }

// Within what a 16-bit path through the sound server keeps.
bool Near(float value, double expected) { return std::fabs(value - expected) < 1.5 / 32768; }

// The rows of column x that show `colour`.
std::set<int> RowsOf(QRgb colour, int x) {
    std::set<int> rows;
    for (int y = 0; y < 480; ++y) {
        if (Shown(x, y) == colour) rows.insert(y);
    }
    return rows;
}

class TrackPlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
        AppStartup();
        ASSERT_NE(CurrentAudioDriver(), nullptr) << "the engine's driver started";
        stereo = dir->file("stereo.wav");
        WriteLevelTrack(stereo, kStereoLeft, kStereoRight);
        mono = dir->file("mono.wav");
        WriteLevelTrack(mono, kMonoLevel, kMonoLevel);
        silent = dir->file("silent.wav");
        WriteLevelTrack(silent, 0, 0);
        unreadable = dir->file("not-audio.wav");
        testsupport::WriteFileBytes(unreadable, std::vector<uint8_t>(4096, 'x'));
        // The mono track again, embedded in the program: a name, not a file.
        static const wavbytes::Bytes embedded = LevelTrack(kMonoLevel, kMonoLevel);
        ASSERT_EQ(AddIncbin("mono.wav", embedded.data(), static_cast<int32_t>(embedded.size())), 1);
    }

    // The last track is stopped and let go; the running mix frees its channel.
    static void TearDownTestSuite() {
        StopChannel(TrackChannel);
        TrackChannel = nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (CountChannels() > 0 && std::chrono::steady_clock::now() < end) PollSystem();
        EXPECT_EQ(CountChannels(), 0);
    }

    void SetUp() override {
        SetNotifyHandler([this](const std::string&, const std::string& text, bool) { notices.push_back(text); });
    }
    void TearDown() override { SetNotifyHandler(nullptr); }

    // The user clicks the Load button and picks `path` (cancels for "").
    static void LoadThroughTheRequester(const std::string& path, QStringList* offered = nullptr) {
        QStringList shown;
        AnswerTheRequester(path, &shown);
        static_cast<QPushButton*>(LoadButton->Widget())->click();
        ASSERT_TRUE(RunUntil([&] { return !shown.isEmpty(); })) << "the requester never showed";
        // The handler returns before the next event is taken: the load is done.
        if (offered != nullptr) *offered = shown;
    }

    // The user moves the track-bar to `value`; the event is handled.
    static void MoveTrackBar(int value) {
        static_cast<QSlider*>(VolumeSlider->Widget())->setValue(value);
        ASSERT_TRUE(RunUntil([] { return EventID() == GadgetAction && EventSource() == VolumeSlider; }));
    }

    // Handles ticks until the frames of SampleBuffer that a tick reads (0 to
    // 511) are all {left, right}, then clears the canvas and handles four more
    // ticks, so that the columns of those ticks show that level alone. The x
    // of the last tick.
    static int DrawTicksOf(double left, double right) {
        const auto holds = [&] {
            for (int k = 0; k < 512; ++k) {
                if (std::fabs(SampleBuffer[2 * k] - left) > 1e-6 || std::fabs(SampleBuffer[2 * k + 1] - right) > 1e-6) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(RunUntil(holds)) << "the capture never held " << left << ", " << right;
        ClearScreen();
        int ticks = 0;
        EXPECT_TRUE(RunUntil([&] {
            ticks += EventID() == TimerTick && EventSource() == FrameTimer;
            return ticks >= 4;
        }));
        return static_cast<int>(TickStartX);
    }

    static inline testsupport::TempDir* dir = new testsupport::TempDir();
    static inline std::string stereo, mono, silent, unreadable;
    static inline const std::string embeddedMono = "incbin::mono.wav";
    std::vector<std::string> notices;
};

TEST_F(TrackPlaybackTest, APickedTrackPlaysAndIsDrawnAtFullVolumeWhateverTheTrackBarShowed) {
    // Before any track the track-bar has no effect, also not on a later one.
    MoveTrackBar(5);
    EXPECT_EQ(TrackVolume, 0.0);
    EXPECT_EQ(TrackChannel, nullptr);

    QStringList offered;
    LoadThroughTheRequester(stereo, &offered);
    QStringList groups;
    for (const FileFilterGroup& group : ParseFileFilter(GetMusicExtensions(1, 1))) {
        groups.push_back(QtFileDialogFilter({group}));
    }
    EXPECT_EQ(offered, groups) << "one entry per group of the engine's filter";
    EXPECT_EQ(offered.front().toStdString().rfind("All supported (", 0), 0u);
    ASSERT_NE(TrackChannel, nullptr);
    EXPECT_NE(TrackChannel->Playing(), 0);
    EXPECT_EQ(PlotX, 0.0f);
    EXPECT_TRUE(SinkPlays([](float l, float r) { return Near(l, Level(kStereoLeft)) && Near(r, Level(kStereoRight)); }));

    // Dots at y 170.5 (0.505 x 100 + 120) and 329.5 (-0.255 x 100 + 355); no marker.
    const int x = DrawTicksOf(Level(kStereoLeft), Level(kStereoRight));
    EXPECT_EQ(RowsOf(kLeft, x), std::set<int>{170});
    EXPECT_EQ(RowsOf(kRight, x), std::set<int>{329});
    EXPECT_EQ(Count(kMark), 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(TrackPlaybackTest, TheTrackBarSetsTheLevelOfThePlayingTrack) {
    LoadThroughTheRequester(stereo);
    ASSERT_NE(TrackChannel, nullptr);

    MoveTrackBar(10);
    EXPECT_EQ(TrackVolume, 10 / 19.0);
    EXPECT_TRUE(SinkPlays([](float l, float r) { return Near(l, Level(kStereoLeft) * 10 / 19) && Near(r, Level(kStereoRight) * 10 / 19); }));

    MoveTrackBar(0);
    EXPECT_EQ(TrackVolume, 0.0);
    EXPECT_TRUE(SinkPlays([](float l, float r) { return l == 0.0f && r == 0.0f; }));
    // The traces lie on their zero lines, and no marker is drawn.
    const int x = DrawTicksOf(0.0f, 0.0f);
    EXPECT_EQ(RowsOf(kLeft, x), std::set<int>{120});
    EXPECT_EQ(RowsOf(kRight, x), std::set<int>{355});
    EXPECT_EQ(Count(kMark), 0);
}

TEST_F(TrackPlaybackTest, MonoContentIsMarkedAndSilenceAndStereoAreNot) {
    LoadThroughTheRequester(mono);
    int x = DrawTicksOf(Level(kMonoLevel), Level(kMonoLevel));
    // Vertex 0 of the triangle, 6.96 right of and 0.63 below its centre 7
    // pixels left of the frame, truncated.
    EXPECT_EQ(Shown(x - 1, 158), kMark) << "a marker on the left trace";
    EXPECT_EQ(Shown(x - 1, 393), kMark) << "and on the right trace";

    LoadThroughTheRequester(silent);
    x = DrawTicksOf(0.0f, 0.0f);
    EXPECT_EQ(RowsOf(kLeft, x), std::set<int>{120});
    EXPECT_EQ(Count(kMark), 0);
}

TEST_F(TrackPlaybackTest, CancelsDirectoriesAndMissingPathsChangeNothing) {
    LoadThroughTheRequester(stereo);
    const Ref<TChannel> playing = TrackChannel;
    ASSERT_NE(playing, nullptr);
    PlotX = 200.0f;

    LoadThroughTheRequester("");
    EXPECT_GE(PlotX, 200.0f) << "the trace goes on";
    PlotX = 300.0f;
    for (const std::string& path : {dir->path(), dir->file("missing.wav"), std::string(), embeddedMono}) {
        EXPECT_EQ(StartTrack(path, 0), 0) << path;
    }
    EXPECT_EQ(TrackChannel, playing);
    EXPECT_NE(playing->Playing(), 0);
    EXPECT_EQ(PlotX, 300.0f);
    EXPECT_TRUE(SinkPlays([](float l, float r) { return Near(l, Level(kStereoLeft)) && Near(r, Level(kStereoRight)); }));
}

// With `force` the file test is skipped: a name that is no file, which the
// file test refuses, goes to the loaders, and an embedded track plays.
TEST_F(TrackPlaybackTest, ForcedANameThatIsNoFileReachesTheLoaders) {
    LoadThroughTheRequester(stereo);
    const Ref<TChannel> old = TrackChannel;
    ASSERT_NE(old, nullptr);
    PlotX = 300.0f;

    EXPECT_EQ(StartTrack(embeddedMono, 1), 0);
    ASSERT_NE(TrackChannel, old);
    EXPECT_EQ(old->Playing(), 0);
    EXPECT_NE(TrackChannel->Playing(), 0);
    EXPECT_EQ(PlotX, 0.0f);
    EXPECT_TRUE(SinkPlays([](float l, float r) { return Near(l, Level(kMonoLevel)) && Near(r, Level(kMonoLevel)); }));
}

TEST_F(TrackPlaybackTest, AFileNoLoaderTakesStopsTheOldTrackQuietly) {
    LoadThroughTheRequester(stereo);
    const Ref<TChannel> old = TrackChannel;
    ASSERT_NE(old, nullptr);
    DrawTicksOf(Level(kStereoLeft), Level(kStereoRight));
    const float x = PlotX;
    SetColor(255, 255, 255);
    Plot(700, 10);

    LoadThroughTheRequester(unreadable);
    EXPECT_EQ(TrackChannel, old) << "the stopped track stays current";
    EXPECT_EQ(old->Playing(), 0);
    EXPECT_GE(PlotX, x) << "the trace was not restarted";
    Flip(0);
    EXPECT_EQ(Shown(700, 10), qRgb(255, 255, 255)) << "the canvas was not cleared";
    EXPECT_TRUE(notices.empty()) << "no message";
    EXPECT_TRUE(SinkPlays([](float l, float r) { return l == 0.0f && r == 0.0f; }));
    // The track-bar still acts on the stopped channel.
    MoveTrackBar(3);
    EXPECT_EQ(TrackVolume, 3 / 19.0);
}

TEST_F(TrackPlaybackTest, ASecondTrackStopsTheFirstBeforeItOpensAndStartsAfresh) {
    LoadThroughTheRequester(stereo);
    MoveTrackBar(10);
    DrawTicksOf(Level(kStereoLeft) * 10 / 19, Level(kStereoRight) * 10 / 19);
    ASSERT_GT(PlotX, 0.0f);
    SetColor(255, 255, 255);
    Plot(700, 10);

    // The first track's handle reports whether the engine had the second
    // track's channel when it was stopped.
    class Watched : public apptesting::RecordingChannel {
    public:
        explicit Watched(Ref<TChannel> real) : real_(std::move(real)) {}
        int32_t Stop() override {
            channelsAtStop = CountChannels();
            return real_->Stop() + RecordingChannel::Stop();
        }
        int32_t Playing() override { return real_->Playing(); }
        int32_t channelsAtStop = -1;

    private:
        Ref<TChannel> real_;
    };
    const auto first = NewObject<Watched>(TrackChannel);
    TrackChannel = first;
    const int32_t before = CountChannels();

    LoadThroughTheRequester(mono);
    EXPECT_EQ(first->stops, 1);
    EXPECT_EQ(first->channelsAtStop, before) << "stopped before the second track was cued";
    EXPECT_EQ(first->Playing(), 0);
    EXPECT_NE(TrackChannel, first);
    EXPECT_EQ(PlotX, 0.0f) << "the trace restarts at x 0";
    Flip(0);
    EXPECT_EQ(Shown(700, 10), apptesting::kBlack) << "the canvas was cleared";
    // Full volume, not the track-bar's 10/19; and the first track is gone
    // from the mix.
    EXPECT_TRUE(SinkPlays([](float l, float r) { return Near(l, Level(kMonoLevel)) && Near(r, Level(kMonoLevel)); }));
}

TEST_F(TrackPlaybackTest, ScreenshotOfTheMainWindowWithATrackPlaying) {
    // Two tones with a slow swell, the same on both sides for the first
    // 0.15 s of every second.
    const std::string track = dir->file("tones.wav");
    WriteWav(track, 60.0, [](int k) {
        const double t = k / 44100.0;
        const double swell = 0.35 + 0.3 * std::sin(2 * M_PI * t / 3.0);
        const auto sample = [&](double hertz) { return static_cast<int16_t>(32767 * swell * std::sin(2 * M_PI * hertz * t)); };
        const bool monoHalf = std::fmod(t, 1.0) < 0.15;
        return std::pair{sample(220), monoHalf ? sample(220) : sample(330)};
    });
    LoadThroughTheRequester(track);
    SetSliderValue(VolumeSlider, 19);  // the knob where a new track plays, at full volume
    int ticks = 0;
    ASSERT_TRUE(RunUntil([&] {
        ticks += EventID() == TimerTick && EventSource() == FrameTimer;
        return ticks >= 300;
    }));
    EXPECT_GT(Count(kMark), 0);
    EXPECT_GT(Count(kLeft), 0);

    const QImage shot = mywin->Widget()->grab().toImage();
    const QString path = QCoreApplication::applicationDirPath() + "/stereo-monitor-playing.png";
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    std::printf("screenshot with a track playing: %s\n", path.toStdString().c_str());
}

}  // namespace
