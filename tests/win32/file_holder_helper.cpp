// A second Windows process for the share and lock tests: it opens a file
// through the runtime's primitives and holds it until its standard input
// ends (the test closes the pipe), so the test's own opens meet a handle of
// another process.
//   file_holder_helper open NAME MODE   open NAME in MODE (0x.. or decimal)
//   file_holder_helper lock NAME        open NAME read/write, deny none, and lock byte 0
// The first line of output is the runtime's answer (0 when held).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_api.h"
#include "../support/open_modes.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_holder_helper open NAME MODE | lock NAME\n");
        return 2;
    }
    const bool lock = std::strcmp(argv[1], "lock") == 0;
    const int32_t mode = lock ? testing_support::kReadWriteDenyNone : int32_t(std::strtol(argc > 3 ? argv[3] : "0", nullptr, 0));
    uint32_t handle = 0;
    int32_t answer = __OsOpenFile(argv[2], &handle, mode);
    if (answer == 0 && lock) answer = __OsLockFile(handle, 0, 1);
    std::printf("%d\n", int(answer));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (handle != 0) (void)__OsCloseFile(handle);
    return 0;
}
