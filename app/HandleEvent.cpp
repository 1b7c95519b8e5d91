/*
 * Routes one event from the main loop to its handler by event id and source. Each source is
 * compared with the gadget or timer kept in AppGlobals, so an event from any other gadget falls
 * through unhandled.
 */
#include "HandleEvent.h"

#include "AboutWindow.h"
#include "AppGlobals.h"
#include "DisplayTick.h"
#include "ExitPaths.h"
#include "TrackLoading.h"

int32_t HandleEvent(const Ref<TEvent>& event) {
    if (Running == 0 || !event) return 0;
    const Ref<Object>& source = event->source;
    switch (event->id) {
        case TimerTick:
            if (source && source == FrameTimer) DisplayTick();
            break;
        case WindowClose:
            if (source && source == mywin) OnMainWindowClose(source);
            break;
        case GadgetAction:
            if (!source) break;
            if (source == LoadButton) {
                OnLoadTrack(source);
            } else if (source == AboutButton) {
                ShowAbout(source);
            } else if (source == ExitButton) {
                OnExit(source);
            } else if (source == VolumeSlider) {
                // Only the low 16 bits of data are passed as the track-bar value; for example,
                // data 0x0001000C gives 12.
                OnVolumeSlider(source, static_cast<uint16_t>(event->data & 0xffff));
            }
            break;
        case AppTerminate:
            // There is no source test here: any AppTerminate ends the program.
            OnAppTerminate();
            break;
        default:
            break;
    }
    return 0;
}
