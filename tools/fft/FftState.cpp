/*
 * Defines the shared state at its starting values: no option set, no working array, len at LEN,
 * and smooth and decimation at 1, so each bin prints on its own line.
 */
#include "FftState.h"

namespace fft_tool {

float* c = nullptr;
int32_t len = LEN;
int32_t n = 0;
int32_t m = 0;
double rsum = 0.0;
double rmean = 0.0;
int32_t zflag = 0;
int32_t wflag = 0;
double (*window)(int32_t j, int32_t n) = nullptr;
double wsum = 0.0;
double norm = 0.0;
int32_t fflag = 0;
double freq = 0.0;
double fstep = 0.0;
int32_t iflag = 0;
const char* pname = "fft";

FILE* ifile = nullptr;
int32_t cflag = 0;
int32_t pflag = 0;
int32_t Pflag = 0;
int32_t nflag = 0;
int32_t Nflag = 0;
int64_t nchunks = 0;
int32_t smooth = 1;
int32_t decimation = 1;

}  // namespace fft_tool
