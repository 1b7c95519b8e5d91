/*
 * Hands the command line to fft_main, which ends the process itself.
 */
#include "FftMain.h"

int main(int argc, char** argv) {
    fft_tool::fft_main(argc, argv);
}
