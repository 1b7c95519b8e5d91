/*
 * Loads a track chosen in the file requester, replaces the playing channel with it, and applies
 * the track-bar volume. StartTrack stops the old channel before cueing the new one. It installs
 * and resumes the new channel only after a loader has accepted the file.
 */
#include "TrackLoading.h"

#include <string>

#include "AppGlobals.h"
#include "Draw2D.h"
#include "FileType.h"
#include "GuiModule.h"
#include "RequestFile.h"
#include "StreamMixOperations.h"
#include "TString.h"

namespace {

// FileType's answer for an existing regular file.
constexpr int32_t kRegularFile = 1;

}  // namespace

int32_t OnLoadTrack(const Ref<Object>&) {
    PollSystem();
    const std::string filter = GetMusicExtensions(1, 1);
    const std::string path = RequestFile("", filter, 0, "");
    StartTrack(path, 0);
    return 0;
}

int32_t StartTrack(std::string_view path, int32_t force) {
    PollSystem();
    // With force at 0, any path that is not a regular file returns here, before the old track is
    // touched.
    if (FileType(path) != kRegularFile && force == 0) return 0;
    if (TrackChannel) StopChannel(TrackChannel);
    PollSystem();
    Ref<TStreamMixChannel> channel = CueMusic(NewString(std::string(path)), TrackLoop);
    if (!channel) return 0;
    TrackChannel = std::move(channel);
    PollSystem();
    ClearScreen();
    // The trace restarts at the left edge of the cleared canvas.
    PlotX = 0.0f;
    PollSystem();
    ResumeChannel(TrackChannel);
    return 0;
}

int32_t OnVolumeSlider(const Ref<Object>&, uint16_t value) {
    if (!TrackChannel) return 0;
    // Value 19 gives 1.0 and value 0 gives silence; for example, 10 / 19 is about 0.526.
    TrackVolume = value / VolumeDivisor;
    SetChannelVolume(TrackChannel, static_cast<float>(TrackVolume));
    PollSystem();
    return 0;
}
