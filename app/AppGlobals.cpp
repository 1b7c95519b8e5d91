#include "AppGlobals.h"

Ref<TGadget> mywin;
Ref<TGadget> ScopeCanvas;
Ref<TGadget> VolumeSlider;
Ref<TGadget> LoadButton;
Ref<TGadget> AboutButton;
Ref<TGadget> ExitButton;
Ref<TTimer> FrameTimer;

Ref<TChannel> TrackChannel;
int32_t TrackLoop = 0;
double TrackVolume = 0.0;

double SnapshotFrames = 1024.0;
double SnapshotChannels = 2.0;
std::vector<float> SampleBuffer;

float PlotX = 0.0f;
float TickStartX = 0.0f;
std::vector<int32_t> PolyX;
std::vector<int32_t> PolyY;

uint8_t Running = 1;
