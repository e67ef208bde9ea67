// A second Windows process for the trace log's append: it writes count trace
// lines for a FILE named tag into log, through a block that no declaration
// made, so that the host keeps no handle open and every line is appended on
// its own (opened, written, closed). Several of these run at once.
//   trace_append_helper LOG TAG COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_api.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: trace_append_helper LOG TAG COUNT\n");
        return 2;
    }
    std::string log = argv[1];
    std::string tag = argv[2];
    const int count = std::atoi(argv[3]);
    Drv_FCB block{};
    block.fileName = tag.data();
    block.traceOn = 1;
    block.traceFileName = log.data();
    for (int n = 0; n < count; ++n) _drv_TraceOp(&block, nullptr, "ASCII", 0x18, 0, uint32_t(n));
    return 0;
}
