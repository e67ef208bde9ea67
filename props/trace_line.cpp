// Property 29442: a line of the program's own text in the trace log.
#include <cstring>

#include "host/host_api.h"
#include "props/sources.h"

namespace {
constexpr int32_t kReadWrite = 2;  // __OsOpenFile mode
constexpr int32_t kFromEnd = 2;    // __OsSeekFile whence
constexpr uint32_t kStackLine = 512;  // most program lines, with their CR LF
}  // namespace

void AppendTraceLine(const AsciiFile& file, const char* value, int32_t length) {
    if (file.traceOn == 0) return;
    // A log the host keeps open is used and left open; otherwise the log is
    // opened (or created) for this one line and closed again.
    uint32_t handle = file.traceHandle;
    bool openedHere = false;
    if (handle == 0 && file.traceFileName != nullptr) {
        if (__OsOpenFile(file.traceFileName, &handle, kReadWrite) != 0) {
            handle = 0;
            if (__OsCreateFile(file.traceFileName, &handle, 0) != 0) handle = 0;
        }
        openedHere = handle != 0;
    }
    if (handle == 0) return;
    // Byte counts and results are not looked at: a log that cannot be written
    // is no failure of the property write. The line and its CR LF go in one
    // write: a log the host keeps open appends each write whole, so a line
    // written in two could have another process's line between its halves.
    uint32_t written = 0;
    (void)__OsSeekFile(handle, 0, kFromEnd);
    const uint32_t count = uint32_t(length) + 2;
    // The common short line is put together on the stack; a longer one in
    // memory from the host's heap.
    char room[kStackLine];
    char* line = count <= sizeof room ? room : static_cast<char*>(_malloc(count));
    if (line != nullptr) {
        std::memcpy(line, value, size_t(length));
        line[length] = '\r';
        line[length + 1] = '\n';
        (void)__OsWriteFile(handle, count, line, &written);
        if (line != room) _free(line);
    } else {
        // No memory for the whole line: in two writes, rather than not at all.
        (void)__OsWriteFile(handle, uint32_t(length), value, &written);
        (void)__OsWriteFile(handle, 2, "\r\n", &written);
    }
    if (openedHere) (void)__OsCloseFile(handle);
}
