#pragma once

#include <cstdint>
#include <vector>

#include "Object.h"
#include "TChannel.h"
#include "TGadget.h"
#include "TTimer.h"

// The application's state, shared by start-up, the event dispatch and its
// handlers. Main thread only, except where a line says otherwise. Those with
// a destructor are never destroyed: they live to the end of the process, past
// the exit handlers and the engine's clean-up, which must not meet their
// destruction (a released track channel reaches into the engine).

extern Ref<TGadget>& mywin;          // the main window
extern Ref<TGadget>& ScopeCanvas;    // the 1024 x 480 drawing surface
extern Ref<TGadget>& VolumeSlider;   // the volume track-bar, 0 to 19
extern Ref<TGadget>& LoadButton;
extern Ref<TGadget>& AboutButton;
extern Ref<TGadget>& ExitButton;
extern Ref<TTimer>& FrameTimer;      // the 60 Hz display timer

extern Ref<TChannel>& TrackChannel;  // the current track's channel; Null until a track loads
extern int32_t TrackLoop;            // loop mode a track is cued with; 0, never changed
extern double TrackVolume;           // last volume set from the track-bar

extern double SnapshotFrames;        // frames asked for per capture: 1024
extern double SnapshotChannels;      // channels per captured frame: 2
// Captured frames, left and right interleaved; 2,048 after start-up. Written
// only on the main thread, inside RequestMixCapture, with the latest block
// the engine has served.
extern std::vector<float>& SampleBuffer;

extern float PlotX;                  // x of the next plotted frame
extern float TickStartX;             // PlotX at the start of the current tick
extern std::vector<int32_t>& PolyX;  // marker polygon vertices; 360 each after start-up
extern std::vector<int32_t>& PolyY;

extern uint8_t Running;              // 1; cleared only just before an AppTerminate ends the program

// The trace wraps to the left edge when PlotX reaches this x.
constexpr float PlotWrapX = 1023.0f;
