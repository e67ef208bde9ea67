// What `asc cat` and `asc copy` do to each CR LF line with their defaults,
// written as a user would with stdio alone: the line without its end, cut to
// a record of 1,024 bytes, trailing blanks removed. The yardsticks that time
// asc as a whole process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stdio_yardstick {

inline constexpr size_t kRecordLength = 1024;

// Calls take(line, length) for every line of in; false on a read error.
template <typename Take>
bool EachLine(std::FILE* in, Take take) {
    char* line = nullptr;
    size_t room = 0;
    ssize_t got;
    while ((got = getline(&line, &room, in)) >= 0) {
        size_t n = size_t(got);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
        if (n > kRecordLength) n = kRecordLength;
        while (n > 0 && line[n - 1] == ' ') --n;
        take(line, n);
    }
    const bool ok = !std::ferror(in);
    std::free(line);
    return ok;
}

}  // namespace stdio_yardstick
