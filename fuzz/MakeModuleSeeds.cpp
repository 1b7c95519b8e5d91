// Writes small tracker modules of the four formats into the folder named by
// its argument: the module seeds of the fuzz corpora.

#include <cstdio>
#include <string>
#include <vector>

#include "../tests/streammix/players/TrackerModuleFixtures.h"

// Exits with 2 on a wrong argument count and 1 on the first file that cannot be written, and with
// 0 only after all ten modules are on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace trackerfixtures;
    // Three song shapes, each set only in the fields named here and otherwise at the fixtures'
    // defaults, give the variants that join the four plain modules.
    SongShape looped;
    looped.orders = 3;
    looped.breakRow = 16;
    SongShape slow;
    slow.speed = 3;
    slow.tempo = 125;
    slow.channels = 2;
    SongShape delayed;
    delayed.rowDelay = 1;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } modules[] = {
        {"plain.mod", MakeMod()},          {"plain.xm", MakeXm()},           {"plain.s3m", MakeS3m()},
        {"plain.it", MakeIt()},            {"orders.mod", MakeMod(looped)},  {"orders.xm", MakeXm(looped)},
        {"slow.xm", MakeXm(slow)},         {"delayed.s3m", MakeS3m(delayed)}, {"delayed.it", MakeIt(delayed)},
        {"orders.it", MakeIt(looped)},
    };
    for (const auto& m : modules) {
        // The folder is joined with a slash and is not created here, so it must already exist.
        const std::string path = std::string(argv[1]) + "/" + m.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // A failed open, a short write or a failed close each count as failure, and perror adds
        // the system's reason after the path.
        if (f == nullptr || std::fwrite(m.bytes.data(), 1, m.bytes.size(), f) != m.bytes.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
