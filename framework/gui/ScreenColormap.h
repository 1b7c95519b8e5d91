#pragma once

// On an X server, gives every window of the application that uses the
// screen's default visual the screen's default colormap, from its creation
// on, in place of the colormap of its own that Qt makes for each visual.
// What the screen shows is the same either way (the visual is true-colour),
// but a reader that puts the screen together colormap by colormap, as
// `xwd -root` does, reads a window that lies wholly over another window with
// the same private colormap, as a dialog over its main window does, as
// black. Does nothing on other platforms. Called once, by
// InitGuiDriverModule, before any window exists; main thread only.
void UseScreenColormap();
