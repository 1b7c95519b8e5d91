#pragma once

#include <cstdint>
#include <cstdio>

// The FFT tool's process-wide state: one instance, filled by the command
// line and the input, read and written by the transforms. Single-threaded;
// nothing here is re-entrant.
namespace fft_tool {

// Default maximum transform length (-l changes it).
constexpr int32_t LEN = 16384;

// --- Used by the transforms ---

// Working array, len + 2 floats, zero-filled when allocated; owned by the
// process (never freed). Holds the input at 0..n-1 and zeros up to its end;
// after fft the packed spectrum at 0..m-1.
extern float* c;
extern int32_t len;    // maximum transform length: -l as given, then (after the checks) a power of two from 2 to 2^30
extern int32_t n;      // values held in c
extern int32_t m;      // transform length in use: a power of two, n <= m <= len (2 when n is 1)
extern double rsum;    // sum of the n values read, kept only while zero-meaning
extern double rmean;   // rsum / n: the mean fft removed
extern int32_t zflag;  // 0 values as read, 1 zero-mean (-z), 2 zero-mean then detrend (-Z)
extern int32_t wflag;  // 1 when a window was chosen
// The chosen window: value at position j of an n-point window, added to wsum.
extern double (*window)(int32_t j, int32_t n);
extern double wsum;    // sum of the window over the last transform; m without a window
extern double norm;    // factor of printed magnitudes, sqrt(2 / (wsum * n))
extern int32_t fflag;  // 1 when a frequency column is wanted (-f)
extern double freq;    // sampling frequency given with -f
extern double fstep;   // freq / (2m): bin i/2 lies at i * fstep
extern int32_t iflag;  // inverse input: 1 rectangular pairs (-i), -1 polar pairs (-I), 0 forward
extern const char* pname;  // program name for messages: points into argv[0]

// --- Fields of the command line ---

extern FILE* ifile;          // the input: the named file, or stdin for "-"
extern int32_t cflag;        // -c: unnormalised complex spectrum
extern int32_t pflag;        // -p: phase column
extern int32_t Pflag;        // -P: powers instead of magnitudes
extern int32_t nflag;        // chunk size (-n, and -N after the checks); 0: no chunks
extern int32_t Nflag;        // -N: chunk size, one spectrum per chunk
extern int64_t nchunks;      // chunks transformed; 64 bits, as -n 2 passes 2^31 chunks within 4 GiB of input
extern int32_t smooth;       // bins summed into one output line (starts at 1)
extern int32_t decimation;   // step in bins between output lines (starts at 1)

}  // namespace fft_tool
