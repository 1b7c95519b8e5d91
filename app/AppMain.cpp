#include "AppMain.h"

#include "AppGlobals.h"
#include "Draw2D.h"
#include "FftSourceText.h"
#include "GuiModule.h"
#include "HandleEvent.h"
#include "Incbin.h"
#include "Maths.h"
#include "ModuleOnce.h"
#include "NewArray.h"
#include "Notify.h"
#include "RuntimeModule.h"
#include "TAudioDriver.h"
#include "TEvent.h"
#include "TGraphicsDriver.h"
#include "TMusicFormats.h"
#include "TStreamMixRtAudioDriver.h"

void AppStartup() {
    AddIncbin("fft", kFftSourceText.data(), kFftSourceTextBytes);

    InitRuntimeModule();
    InitGuiDriverModule();
    // The engine: its RtAudio driver, then its FLAC, WAV, Ogg Vorbis and
    // tracker loaders, in that order, which is the order every load tries
    // them in.
    InitRtAudioModule();
    InitFlacModule();
    InitWavModule();
    InitOggModule();
    InitDumbModule();
    InitD3D7Graphics2DModule();
    InitAudioModule();
    InitLinkedListModule();
    InitMapModule();
    InitBankModule();
    InitSystemModule();
    InitStandardIOModule();

    AppTitle = kAppTitle;
    // Without the driver the window still comes up; nothing is heard.
    SetAudioDriver(kAudioDriverName);

    SampleBuffer = NewArray<float>(TruncateToInt(SnapshotFrames * SnapshotChannels));
    PolyX = NewArray<int32_t>(360);
    PolyY = NewArray<int32_t>(360);

    SetGraphicsDriver(Direct3D7Driver2D(), kGraphicsBackBuffer);

    mywin = CreateWindow(kMainWindowTitle, 48, 100, 1049, 585, nullptr, kWindowTitled);
    ActivateGadget(mywin);
    ScopeCanvas = CreateCanvas(9, 6, 1024, 480, mywin, kCanvasPlain);
    VolumeSlider = CreateSlider(312, 508, 400, 64, mywin, kSliderTrackBar);
    // The knob starts at the top, matching the engine's default channel
    // volume of 1.0; no volume is applied at start-up.
    SetSliderRange(VolumeSlider, 0, 19);
    SetSliderValue(VolumeSlider, 19);
    LoadButton = CreateButton("Load CD Quality Tracks (44.1k)", 51, 510, 190, 27, mywin, kButtonPush);
    AboutButton = CreateButton("ABOUT", 790, 510, 80, 27, mywin, kButtonPush);
    ExitButton = CreateButton("EXIT", 910, 510, 80, 27, mywin, kButtonPush);

    SetGraphics(CanvasGraphics(ScopeCanvas));
    Flip(-1);

    FrameTimer = CreateTimer(60.0);
}

void AppMain() {
    static ModuleOnce once;
    if (!once.Begin()) return;
    AppStartup();
    for (;;) {
        WaitEvent();
        HandleEvent(CurrentEvent());
    }
}
