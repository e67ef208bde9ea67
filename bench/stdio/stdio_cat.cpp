// stdio-cat FILE: every line of FILE on standard output as `asc cat` prints it.
#include "bench/stdio/line_filter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stdio-cat FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = stdio_yardstick::EachLine(in, [](const char* line, size_t n) {
        std::fwrite(line, 1, n, stdout);
        std::putchar('\n');
    });
    std::fclose(in);
    return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
