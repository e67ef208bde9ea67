// stdio-copy SRC DST: SRC's CR LF lines written to DST with LF ends, as
// `asc copy SRC DST --to-driver /ENDOFRECORD=1,10` does, and DST committed to
// the device before it is closed.
#include <unistd.h>

#include "bench/stdio/line_filter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stdio-copy SRC DST\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    unsigned long long records = 0;
    bool ok = stdio_yardstick::EachLine(in, [&](const char* line, size_t n) {
        std::fwrite(line, 1, n, out);
        std::putc('\n', out);
        ++records;
    });
    std::fclose(in);
    ok = std::fflush(out) == 0 && fdatasync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%llu records copied\n", records);
    return 0;
}
