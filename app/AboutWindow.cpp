/*
 * Builds the About window and runs its own event loop on WaitEvent until a close, the OK button or
 * a link button ends it, then frees the window. Each link button is paired with its address in a
 * Link, so one pass over the array tests every link button.
 */
#include "AboutWindow.h"

#include "GuiModule.h"
#include "OpenURL.h"
#include "TEvent.h"
#include "TGadget.h"

namespace {

// A link button and the address it opens.
struct Link {
    Ref<TGadget> button;
    const char* url;
};

}  // namespace

int32_t ShowAbout(const Ref<Object>&) {
    PollSystem();
    const Ref<TGadget> window = CreateWindow(kAboutTitle, 410, 220, 364, 285, nullptr, kWindowTitled);
    const Ref<TGadget> ok = CreateButton("OK", 142, 210, 75, 23, window, kButtonDefault);
    CreateLabel(kAboutProduct, 60, 30, 241, 14, window, kLabelCentred);
    CreateLabel(kAboutDisclaimer, 45, 70, 271, 14, window, kLabelLeft);
    const Link links[] = {
        {CreateButton(kWebSiteCaption, 100, 108, 170, 23, window, kButtonPush), kWebSiteUrl},
        {CreateButton(kFacebookCaption, 100, 138, 170, 23, window, kButtonPush), kFacebookUrl},
        {CreateButton(kTwitterCaption, 100, 168, 170, 23, window, kButtonPush), kTwitterUrl},
    };
    PollSystem();

    // Every event is taken here and none is passed on to HandleEvent, so anything that matches no
    // branch below is simply dropped.
    for (bool open = true; open;) {
        const int32_t id = WaitEvent();
        if (id == WindowClose) {
            open = false;
        } else if (id == GadgetAction) {
            const Ref<Object> source = EventSource();
            if (source && source == ok) open = false;
            for (const Link& link : links) {
                if (source && source == link.button) {
                    // A link also closes the window. Only one gadget is the source of an event, so
                    // at most one address opens per event.
                    OpenURL(link.url);
                    open = false;
                }
            }
        }
    }
    // The window is freed only after the loop ends.
    FreeGadget(window);
    PollSystem();
    return 0;
}
