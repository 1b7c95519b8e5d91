#include "FftMain.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FftHelp.h"
#include "FftOut.h"
#include "FftState.h"
#include "FftTransform.h"
#include "FftWindows.h"

namespace fft_tool {

namespace {

constexpr int32_t kMaxLen = 1 << 30;
constexpr int32_t kMaxSmooth = 1024;

const char* inputName = "-";  // as given on the command line

// Ends the run with `status`. Output that could not be written turns a
// successful run into status 2.
[[noreturn]] void Leave(int status) {
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && status == 0) {
        std::fprintf(stderr, "%s: can't write to standard output\n", pname);
        status = 2;
    }
    std::exit(status);
}

// Writes "<pname>: <message>" and ends the run with `status`.
[[noreturn]] void Fail(int status, const char* message) {
    std::fprintf(stderr, "%s: %s\n", pname, message);
    Leave(status);
}

// Stops a run whose output already failed (a closed pipe, a full disk)
// instead of going on through the rest of the input; Leave reports it.
void CheckOutput() {
    if (std::ferror(stdout) != 0) Leave(0);
}

// One "%f" value from ifile into *value; false at the end of the input or at
// an item that is not a number. A read error ends the run with status 2.
bool ReadValue(float* value) {
    if (std::fscanf(ifile, "%f", value) == 1) return true;
    if (std::ferror(ifile) != 0) {
        std::fprintf(stderr, "%s: can't read %s\n", pname, std::strcmp(inputName, "-") == 0 ? "standard input" : inputName);
        Leave(2);
    }
    return false;
}

// atoi's reading (leading blanks, a sign, the digits up to the first other
// character, 0 for none), with values beyond int's range held at its limits
// instead of wrapped.
int32_t ParseInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The options: argv[1] up to the input, in order; later ones override earlier.
void ReadOptions(int argc, char** argv) {
    for (int i = 1; i < argc - 1; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') continue;
        // The option's value: the next argument, whatever it begins with, unless it is the input.
        auto value = [&](const char* missing) -> const char* {
            if (i + 1 >= argc - 1) Fail(1, missing);
            return argv[++i];
        };
        switch (arg[1]) {
            case 'c': cflag = 1; break;
            case 'f':
                freq = std::atof(value("sampling frequency must follow -f"));
                fflag = 1;
                break;
            case 'h':
                help();
                Leave(0);
            case 'i':
            case 'I':
                if (argc != 3) Fail(1, arg[1] == 'i' ? "no other option may be used with -i" : "no other option may be used with -I");
                iflag = arg[1] == 'i' ? 1 : -1;
                return;
            case 'l': len = ParseInt(value("transform size must follow -l")); break;
            case 'n': nflag = ParseInt(value("chunk size must follow -n")); break;
            case 'N': Nflag = ParseInt(value("chunk size must follow -N")); break;
            case 'p': pflag = 1; break;
            case 'P': Pflag = 1; break;
            case 's':
            case 'S': {
                const char* kMessage = "smoothing parameter must follow -s";
                const int32_t size = ParseInt(value(kMessage));
                if (size < 2 || size > kMaxSmooth) Fail(1, kMessage);
                smooth = size;
                if (arg[1] == 'S') decimation = size;
                break;
            }
            case 'w': {
                const char* name = value("window type must follow -w");
                window = WindowNamed(name);
                if (window == nullptr) {
                    std::fprintf(stderr, "%s: unrecognized window type %s\n", pname, name);
                    Leave(1);
                }
                wflag = 1;
                break;
            }
            case 'z': zflag = 1; break;
            case 'Z': zflag = 2; break;
            default: std::fprintf(stderr, "%s: unrecognized option %s ignored\n", pname, arg);
        }
    }
}

// The consistency checks, in order; the first that fails ends the run with status 1.
void CheckOptions() {
    if (cflag != 0) {
        if (fflag != 0) Fail(1, "-c and -f are incompatible");
        if (pflag != 0) Fail(1, "-c and -p are incompatible");
        if (Pflag != 0) Fail(1, "-c and -P are incompatible");
    }
    if (nflag != 0 && pflag != 0 && Pflag != 0) Fail(1, "-n, -p, and -P are incompatible");
    if (Nflag != 0) {
        if (nflag != 0) Fail(1, "-n and -N are incompatible");
        nflag = Nflag;
    }
    if (smooth > 1) {
        if (cflag != 0) Fail(1, "-c and -s or -S are incompatible");
        if (pflag != 0) Fail(1, "-p and -s or -S are incompatible");
    }
}

// len becomes the smallest power of two >= len; 2 <= len <= 2^30 on entry.
void RoundTransformSize() {
    int32_t size = LEN;
    if (len < LEN) {
        while (size >= len) size /= 2;
        size *= 2;
    } else {
        while (size < len) size *= 2;
    }
    len = size;
}

// Sizes the arrays cannot hold are refused with status 1.
void CheckSizes() {
    if (len < 2 || len > kMaxLen) Fail(1, "transform size given with -l must be from 2 to 1073741824");
    RoundTransformSize();
    if (nflag != 0 && (nflag < 2 || nflag > len)) {
        std::fprintf(stderr, "%s: chunk size given with %s must be from 2 to the transform size, %d\n", pname,
                     Nflag != 0 ? "-N" : "-n", len);
        Leave(1);
    }
}

void* AllocateZeroed(int64_t count, size_t size) {
    void* block = std::calloc(static_cast<size_t>(count), size);
    if (block == nullptr) Fail(2, "insufficient memory");
    return block;
}

[[noreturn]] void RunInverse() {
    n = 0;
    rsum = 0.0;
    while (n < len && ReadValue(&c[n])) ++n;
    if (n == 0) Fail(2, "standard input is empty");
    if (!IsSpectrumCount(n)) {
        std::fprintf(stderr,
                     "%s: the inverse reads one printed spectrum, m + 2 values with m a power of two from 2 to %d; "
                     "got %d values\n",
                     pname, len / 2, n);
        Leave(2);
    }
    ifft();
    Leave(0);
}

// Chunks of NN = nflag values overlapping by h = NN/2: the first holds the
// first NN values, each later one the last h values of the one before and
// NN - h new ones. An incomplete last chunk is dropped.
[[noreturn]] void RunChunks() {
    const int32_t chunk = nflag;
    const int32_t h = chunk / 2;
    const int32_t fresh = chunk - h;  // new values per chunk after the first; at most m/2
    m = TransformLength(chunk);
    // Sums in double: in float, a chunk adds nothing once the sum is 2^25
    // times what it adds, so a long input's mean would shrink.
    double* acc = static_cast<double*>(AllocateZeroed(m, sizeof(double)));
    float* carry = static_cast<float*>(AllocateZeroed(m / 2, sizeof(float)));
    int32_t kept = 0;  // the h values that begin the next chunk are carry[kept..kept+h-1]
    int32_t carried = 0;
    while (carried < h && ReadValue(&carry[carried])) ++carried;
    for (;;) {
        n = 0;
        rsum = 0.0;
        for (int32_t j = 0; j < h; ++j) {
            c[n] = carry[kept + j];
            if (zflag != 0) rsum += c[n];
            ++n;
        }
        for (int32_t got = 0; n < chunk && ReadValue(&carry[got]); ++got) {
            c[n] = carry[got];
            if (zflag != 0) rsum += c[n];
            ++n;
        }
        if (n < chunk) break;
        kept = fresh - h;
        for (int32_t i = n; i < m; ++i) c[i] = 0.0f;
        fft();
        if (Nflag != 0) {
            fft_out();
            CheckOutput();
        } else {
            for (int32_t i = 0; i < m; ++i) acc[i] += Pflag != 0 ? double{c[i]} * c[i] : c[i];
        }
        ++nchunks;
    }
    if (nchunks < 1) Fail(2, "input series is too short");
    if (Nflag != 0) Leave(0);
    // The mean of each packed component; with -P, the root of the mean square,
    // so that the printed power is the mean of the chunks' powers.
    for (int32_t i = 0; i < m; ++i) {
        const double mean = acc[i] / static_cast<double>(nchunks);
        c[i] = static_cast<float>(Pflag != 0 ? std::sqrt(mean) : mean);
    }
    fft_out();
    Leave(0);
}

}  // namespace

const char* prog_name(const char* s) {
    const char* slash = std::strrchr(s, '/');
    return slash != nullptr ? slash + 1 : s;
}

void read_input() {
    n = 0;
    rsum = 0.0;
    while (n < len && ReadValue(&c[n])) {
        if (zflag != 0) rsum += c[n];
        ++n;
    }
}

void fft_main(int argc, char** argv) {
    // A closed pipe on standard output is reported and ends the run with status 2.
    std::signal(SIGPIPE, SIG_IGN);
    pname = prog_name(argc > 0 && argv[0] != nullptr ? argv[0] : "fft");
    if (argc < 2) {
        help();
        Leave(1);
    }
    inputName = argv[argc - 1];
    if (std::strcmp(inputName, "-") == 0) {
        ifile = stdin;
    } else if ((ifile = std::fopen(inputName, "rt")) == nullptr) {
        std::fprintf(stderr, "%s: can't open %s\n", pname, inputName);
        Leave(2);
    }
    ReadOptions(argc, argv);
    CheckOptions();
    CheckSizes();
    c = static_cast<float*>(AllocateZeroed(static_cast<int64_t>(len) + 2, sizeof(float)));
    if (iflag != 0) RunInverse();
    if (nflag != 0) RunChunks();
    read_input();
    if (n == 0) Fail(2, "standard input is empty");
    fft();
    fft_out();
    Leave(0);
}

}  // namespace fft_tool
