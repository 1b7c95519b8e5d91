#pragma once

#include <dumb.h>

#include <cstdint>

#include "IStreamMixMusic.h"
#include "IStreamMixStream.h"

// Tracker modules (IT, XM, MOD, S3M) through DUMB: the whole module is read
// when loaded and rendered on demand as 44,100 Hz, 16-bit signed, interleaved
// stereo PCM (4 bytes per frame, host byte order).
//
// Units: GetLength/GetPosition answer 0 bytes, 1 frames, 2 milliseconds,
// 4 the current row (GetLength(4) is 4), 5 the current order (GetLength(5) is
// the number of orders); any other code is returned as the result. Seek takes
// 0 bytes, 1 frames, 2 milliseconds and 5 an order; any other unit changes
// nothing and returns `position`.
//
// Ending: DUMB calls DumbLoopCallback from inside duh_render when the song
// reaches its end. With loopMode set the song runs on from its restart point;
// without it the player rewinds itself to the start of the song, sets status
// to 0 (which stops its channel) and the call delivers only the frames before
// the end. An XM that sets speed 0 (effect F00) ends the song on that row
// (where DUMB's length ends it too): DUMB calls DumbSpeedZeroCallback, which
// ends it the same way, except that a looping song starts again from the top
// (no row follows the stop). `position` counts the bytes delivered since the
// last seek or the last pass through the end.
//
// Threads and renderer lifetime:
// - Owner side: FillBuffer, Seek (and with them the loop callback) and the
//   destructor. The caller serialises them (the playing channel runs them
//   under its mutex); they run on the audio thread or, for a seek, on the
//   thread that seeks. Only the owner side touches a DUMB renderer.
// - Every seek starts a new renderer and makes it current. The replaced one is
//   ended at once, unless duh_render is running on it at that moment (a seek
//   made by the loop callback): that one is parked and ended by FillBuffer
//   right after duh_render returns. So no renderer is ever ended under
//   duh_render, and none is leaked.
// - Readers on any thread (GetLength, GetPosition) never touch a renderer:
//   the owner side publishes the current row and order in relaxed atomics
//   after every render and every seek, and units 4 and 5 read those. So no
//   reader can meet a renderer that the owner side is ending.
// - FillBuffer allocates and blocks only as far as duh_render itself does.
//   A seek allocates its new renderer inside DUMB.
// - A seek that cannot start its renderer (an order outside 0..orders-1, or
//   DUMB failing) keeps the current renderer and position.
class DumbPlayer final : public IStreamMixMusic {
public:
    DumbPlayer();

    // Renders up to `bytes` / 4 frames into `buffer`; returns the bytes
    // written (whole frames). 0 for a request of 0 bytes or below or while
    // status is 0; short in the call in which the song ended without looping.
    // Bytes after the frames written are left as they were. Owner side.
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override;
    // Units 0, 1, 2: the target (bytes / 2 / 2, frames, or 0.001 * 44,100 * ms
    // truncated) is clamped to 0..length / 4 frames; the new renderer starts
    // at frames * delta tracker-clock units and `position` becomes frames * 4.
    // Unit 5: restarts the song at order `target` (0..orders-1) and
    // `position` becomes 0. Returns `position`. Owner side.
    int32_t Seek(int32_t target, int32_t unit) override;
    int32_t GetLength(int32_t unit) override;    // any thread
    int32_t GetPosition(int32_t unit) override;  // any thread
    // Sets `position` to 0 and nothing else.
    void ResetPosition();

    // Set when the loader accepts the stream and constant afterwards.
    DUH* module = nullptr;                 // owned: unload_duh at destruction
    DUMBFILE* dumbFile = nullptr;          // owned: the DUMB file the module was read from
    DUMB_IT_SIGDATA* songData = nullptr;   // inside `module`: gives the number of orders
    float delta = 0.0f;                    // tracker-clock units per output frame
    IStreamMixStream* stream = nullptr;    // owned from acceptance: closed and freed at destruction

private:
    friend void FreeDumbPlayer(IStreamMixMusic* music);
    friend DumbPlayer* StreamMix_DumbLoader(IStreamMixStream* stream);
    friend int DumbLoopCallback(void* player);
    friend int DumbSpeedZeroCallback(void* player);

    ~DumbPlayer();

    // Installs the loop and speed-zero callbacks on itRenderer, when there
    // is one. Owner side.
    void InstallCallbacks();
    // Seeks to the start of the song through the table of operations, from
    // inside duh_render: true when a fresh renderer became current (the one
    // rendering is then ended after duh_render returns). Owner side.
    bool RestartOnFreshRenderer();
    // Makes `fresh` (not null) the current renderer with the callbacks
    // installed, and ends or parks the one it replaces. Owner side.
    void MakeCurrent(DUH_SIGRENDERER* fresh);
    // Copies the current row and order to the values readers see. Owner side.
    void PublishRowAndOrder();

    // Owner side only.
    DUH_SIGRENDERER* renderer = nullptr;          // current; never null once accepted
    DUMB_IT_SIGRENDERER* itRenderer = nullptr;    // inside `renderer`: loop callback, row, order
    DUH_SIGRENDERER* rendering_ = nullptr;        // the renderer duh_render runs on, else null
    DUH_SIGRENDERER* endAfterRender_ = nullptr;   // replaced while rendering; ended after it

    // Published by the owner side for readers on any thread; -1 without an IT renderer.
    streammix::Relaxed<int32_t> row_{-1};
    streammix::Relaxed<int32_t> order_{-1};
};

// The tracker loader: reads a whole module from `stream` (rewound to 0) with
// the readers IT, XM, MOD, S3M in that order. Returns a player with refCount 0
// that owns the stream, or null with the stream left open and unowned.
// Loading thread.
DumbPlayer* StreamMix_DumbLoader(IStreamMixStream* stream);

// The player's destroyFunction: destroys and frees it; nothing for null.
void FreeDumbPlayer(IStreamMixMusic* music);

// Installed on every IT renderer with the player as its data; DUMB calls it
// from inside duh_render when the song would go back to its restart point.
// Returns 0 to go on, 1 to stop the renderer that is rendering.
int DumbLoopCallback(void* player);
// Installed likewise; DUMB calls it from inside duh_render when an XM sets
// speed 0. Always ends the song there: a looping player restarts it on a
// fresh renderer, one that does not loop rewinds and sets status 0. Returns
// 1 (stop the renderer that is rendering) unless no renderer could start.
int DumbSpeedZeroCallback(void* player);

// The tracker clock runs at 65,536 units per second; the output at 176,400
// bytes per second. Tracker time to bytes: time * 2.6916504 (= 11,025 / 4,096,
// exact), truncated toward zero and clamped to 0..INT32_MAX.
int32_t DumbTimeToBytes(long dumbTime);
// Frames to tracker time: frames * 1.4860771 (the single-precision value of
// 65,536 / 44,100, widened to double), truncated toward zero; 0 for frames <= 0.
long DumbFramesToTime(int32_t frames);
