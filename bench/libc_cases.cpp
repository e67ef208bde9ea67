// The C library's cases: what a user would write without the driver.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_cases.h"

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t FileBytes(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? int64_t(status.st_size) : -1;
}

// fgets into a line buffer, then the same record the driver fills: the line
// without its end, cut to the record length, blank padded.
Measurement StdioRead(const BenchContext& context) {
    Measurement m;
    double start = Now();
    std::FILE* file = std::fopen(context.input.c_str(), "rb");
    if (file == nullptr) {
        m.error = "cannot open " + context.input;
        return m;
    }
    // Longer than any line the benchmark makes, so that each fgets is one line.
    std::vector<char> line(kLongestBenchLine + 3);
    const size_t length = context.recordLength;
    std::vector<char> record(length);
    uint64_t checksum = 0;
    while (std::fgets(line.data(), int(line.size()), file) != nullptr) {
        size_t n = std::strlen(line.data());
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
        if (n > length) n = length;
        std::memcpy(record.data(), line.data(), n);
        std::memset(record.data() + n, ' ', length - n);
        checksum += uint8_t(record[0]);
        ++m.records;
    }
    std::fclose(file);
    m.seconds = Now() - start;
    if (checksum == 0 && m.records > 0) m.error = "the records read were blank";
    return m;
}

// The limit: the file read in large blocks and its line feeds counted.
Measurement MemchrCount(const BenchContext& context) {
    Measurement m;
    double start = Now();
    int fd = open(context.input.c_str(), O_RDONLY);
    if (fd < 0) {
        m.error = "cannot open " + context.input;
        return m;
    }
    std::vector<char> block(1 << 20);
    for (;;) {
        ssize_t got = read(fd, block.data(), block.size());
        if (got <= 0) break;
        const char* at = block.data();
        const char* end = at + got;
        while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr) {
            ++m.records;
            ++at;
        }
    }
    close(fd);
    m.seconds = Now() - start;
    return m;
}

namespace {

Measurement Fputs(const BenchContext& context, bool commit) {
    Measurement m;
    std::string path = context.directory + "/stdio-fputs.txt";
    double start = Now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        m.error = "cannot create " + path;
        return m;
    }
    for (const std::string& line : context.writeLines) {
        if (std::fputs(line.c_str(), file) < 0) {
            m.error = "fputs failed";
            break;
        }
        ++m.records;
    }
    if (commit && m.error.empty() && (std::fflush(file) != 0 || fdatasync(fileno(file)) != 0))
        m.error = "fdatasync failed";
    if (std::fclose(file) != 0 && m.error.empty()) m.error = "fclose failed";
    m.seconds = Now() - start;
    int64_t expected = int64_t(ExpectedBytes(*context.data, kBenchRecordLength, 2));
    if (m.error.empty() && FileBytes(path) != expected) m.error = "the file written has the wrong size";
    return m;
}

}  // namespace

Measurement StdioWrite(const BenchContext& context) { return Fputs(context, false); }
Measurement StdioWriteSynced(const BenchContext& context) { return Fputs(context, true); }
