/*
 * Defines the shared state that AppGlobals.h declares. Each object with a destructor is created
 * through Lasting and bound to a reference, so it is never deleted and no destructor runs at exit.
 * Plain numbers stay ordinary globals.
 */
#include "AppGlobals.h"

namespace {

// A new object that is never destroyed.
template <typename T>
T& Lasting() {
    // The object is created with new and never deleted, so it outlives static destruction.
    return *new T();
}

}  // namespace

Ref<TGadget>& mywin = Lasting<Ref<TGadget>>();
Ref<TGadget>& ScopeCanvas = Lasting<Ref<TGadget>>();
Ref<TGadget>& VolumeSlider = Lasting<Ref<TGadget>>();
Ref<TGadget>& LoadButton = Lasting<Ref<TGadget>>();
Ref<TGadget>& AboutButton = Lasting<Ref<TGadget>>();
Ref<TGadget>& ExitButton = Lasting<Ref<TGadget>>();
Ref<TTimer>& FrameTimer = Lasting<Ref<TTimer>>();

Ref<TChannel>& TrackChannel = Lasting<Ref<TChannel>>();
int32_t TrackLoop = 0;
double TrackVolume = 0.0;

// 1024 frames times 2 channels gives the 2,048 floats SampleBuffer is sized to at start-up.
double SnapshotFrames = 1024.0;
double SnapshotChannels = 2.0;
std::vector<float>& SampleBuffer = Lasting<std::vector<float>>();

float PlotX = 0.0f;
float TickStartX = 0.0f;
std::vector<int32_t>& PolyX = Lasting<std::vector<int32_t>>();
std::vector<int32_t>& PolyY = Lasting<std::vector<int32_t>>();

uint8_t Running = 1;
