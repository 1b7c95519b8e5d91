#pragma once

// The system's requests to end the process (SIGTERM, SIGINT, SIGHUP) as
// AppTerminate events: a signal handler writes to a pipe that the main
// thread's message handling watches (WaitEvent, PollSystem), which posts the
// event and dismisses, as cancelled, the modal dialogs open (a notice, the file
// requester), whose own loops would hold the event until a person answered
// them. A second such signal, once one has come, ends the process at once
// as the signal does by default, and so does any such signal in a child
// forked from the process that did not start a new program. A signal that the
// process was started with ignored (as under nohup) stays ignored.
//
// Called once, by the GUI driver's initialiser, on the main thread with Qt's
// application object standing.
void WatchTerminateSignals();
