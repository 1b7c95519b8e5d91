#pragma once

// The application's main body: start-up, then the event loop, for ever. The
// program ends only from inside the loop (see ExitPaths.h). Runs once; a
// second call returns at once. Main thread.
void AppMain();

// Start-up alone: the modules, the audio driver, the buffers, the main window
// with its gadgets, the canvas as drawing target and the display timer. Once
// per process: a second run would build a second window and timer.
void AppStartup();

// The window's title and the caption of the application's notices.
inline constexpr const char* kMainWindowTitle =
    "ZODI PHASEWELL V1.0     (<<<<< Only for 44.1k @ Wav/Flac/Ogg @ Stereo Tracks >>>>>)";
inline constexpr const char* kAppTitle = "ZODI PHASEWELL V1.0 By Velmar Audio";
inline constexpr const char* kAudioDriverName = "StreamMix RtAudio";
