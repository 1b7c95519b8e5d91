#pragma once

#include <cstdint>

// The GUI driver's initialiser: starts Qt's application object unless one
// exists, with the program's name and none of its arguments (see
// FrameworkStartup); gives its windows the screen's colormap (see
// ScreenColormap.h); shows notices in message boxes over the application's
// window (DialogParent in TGadget.h); and turns the platform's request to quit
// and the system's (SIGTERM, SIGINT, SIGHUP; see TerminateSignals.h) into an
// AppTerminate event. Runs once; always 0. Main thread only.
int32_t InitGuiDriverModule();

// Handles the platform's pending messages (input, repaints, timers) without
// waiting; events they raise are queued for WaitEvent.
void PollSystem();

// Deletes the widgets of freed gadgets. Called from the application's message
// handling only (WaitEvent, PollSystem), never from inside a widget's signal.
void DeleteFreedWidgets();
