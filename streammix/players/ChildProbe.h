#pragma once

#include <cstdint>
#include <vector>

#include "IStreamMixStream.h"

// A crash probe: runs a piece of work in a forked child process, so that a
// library that crashes or never returns on a damaged file costs a child, not
// the program. The loaders use it to read and decode what they are offered
// before their libraries touch it in this process (DumbProbe, OggProbe).
//
// The child: standard output and error go to /dev/null (a library's own
// messages and a sanitizer's report are dropped); the crash signals (SEGV,
// BUS, FPE, ILL, ABRT) take their default action whatever handler the parent
// installed; an alarm ends it if it outlives the parent's limit. It runs
// `body(context)`, writes the result through a pipe, and _exits without
// running exit handlers; a body that throws ends it the same way, without
// an answer, so the caller's own code never runs in the child. It takes no
// lock of the parent's beyond what the body's calls and malloc take (glibc's
// malloc is safe after fork).
//
// The parent learns the result only through that pipe: the end of the pipe
// without a result means the child died. It waits for at most the time
// limit, kills (SIGKILL) a child that is still running then, and reaps the
// child by its own id. So the probe works whatever the process does with
// SIGCHLD: ignored (children reaped by the kernel), or reaped by a handler
// of its own.
//
// Cost: one fork per probe, on the calling (loading) thread, which it blocks
// until the child answers or the limit passes. Never on the audio thread.

// The result of a probe whose child crashed, hung, was killed or could not
// be made.
inline constexpr int32_t kChildProbeFailed = INT32_MIN;

// Runs `body(context)` in a child; returns its result, or kChildProbeFailed.
// `context` is read by the child in its own copy of the memory.
int32_t RunChildProbe(int32_t (*body)(const void* context), const void* context, int32_t timeLimitMs);

// Where a child reads the bytes of a stream from: a memory block (`data`,
// `size` bytes), or, when `data` is null, the open file `fd` from offset 0
// with pread (which leaves the descriptor's offset alone, so the parent's
// stream is untouched). Neither (fd -1, data null): no source.
struct ChildProbeSource {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int fd = -1;
    std::vector<uint8_t> copy;  // the bytes of a stream of another kind; `data` points here
};

// The probe's view of a stream, left at offset 0: the block of a memory
// stream, or the descriptor of a file stream, which reads one byte first so
// that its FILE buffer exists before the fork (a child's heap is then the one
// the parent's own reading will meet). A stream of any other kind is read
// whole into `copy`. Loading thread.
ChildProbeSource ProbeSourceOf(IStreamMixStream& stream);
