/*
 * Answers questions about a source's bytes by descriptor, choosing between two ways: a descriptor
 * entered in the Streamed map goes to the runtime's stream calls under its name, any other to
 * pread and fstat. The map is shared by all functions here, so a stream must be marked before it
 * is asked about and unmarked before its descriptor number serves another file.
 */
#include "asc/source_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "qk7run/streams.h"

namespace {

// Descriptor to name; a command reads one source at a time.
std::map<int, std::string>& Streamed() {
    static std::map<int, std::string> names;
    return names;
}

const char* StreamName(int fd) {
    // The pointer belongs to the map entry and holds only until the descriptor is unmarked or
    // marked anew.
    const auto found = Streamed().find(fd);
    return found == Streamed().end() ? nullptr : found->second.c_str();
}

}  // namespace

void MarkStreamed(int fd, const std::string& name) { Streamed()[fd] = name; }
void UnmarkStreamed(int fd) { Streamed().erase(fd); }
bool IsStreamed(int fd) { return StreamName(fd) != nullptr; }

ssize_t ReadSourceAt(int fd, void* memory, size_t count, uint64_t offset) {
    if (const char* name = StreamName(fd)) {
        // Keeps the count within the 32-bit parameter; a larger request simply comes back short,
        // as a read may.
        constexpr size_t kLargestRead = 0x7FFFFFFF;
        return ssize_t(qk7::ReadStream(name, memory, uint32_t(count < kLargestRead ? count : kLargestRead), offset));
    }
    for (;;) {
        const ssize_t n = pread(fd, memory, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

uint64_t SourceSize(int fd) {
    if (const char* name = StreamName(fd)) {
        uint64_t received = 0;
        bool ended = false;
        qk7::StreamReceived(name, &received, &ended);
        return received;
    }
    struct stat info {};
    return fd >= 0 && fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
}

uint64_t WholeSourceSize(int fd) {
    if (!IsStreamed(fd)) return SourceSize(fd);
    std::string block(64 * 1024, '\0');
    // Starts after what has already come, since only the end matters; the bytes passed on the way
    // cannot be read again afterwards.
    uint64_t offset = SourceSize(fd);
    for (;;) {
        const ssize_t n = ReadSourceAt(fd, block.data(), block.size(), offset);
        // A failed read ends the loop as well, giving the size received up to then.
        if (n <= 0) return SourceSize(fd);
        offset += uint64_t(n);
        ReleaseSourceBefore(fd, offset);
    }
}

bool SourceEndsAt(int fd, uint64_t offset) {
    const char* name = StreamName(fd);
    if (name == nullptr) return true;
    uint64_t received = 0;
    bool ended = false;
    qk7::StreamReceived(name, &received, &ended);
    // Both parts count: a stream that ended after 100 bytes ends at 100 but not at 99, and one
    // still open ends nowhere yet.
    return ended && received <= offset;
}

bool SourceHasByteAt(int fd, uint64_t offset) {
    if (!IsStreamed(fd)) return offset < SourceSize(fd);
    char byte;
    // Reading the byte is what does the waiting; the end and a failure both give false.
    return ReadSourceAt(fd, &byte, 1, offset) == 1;
}

void TellSourceLineEnd(int fd, std::string_view endOfRecord) {
    if (const char* name = StreamName(fd)) qk7::SetStreamLineEnd(name, endOfRecord.data(), uint32_t(endOfRecord.size()));
}

void ReleaseSourceBefore(int fd, uint64_t offset) {
    if (const char* name = StreamName(fd)) qk7::ReleaseStreamBefore(name, offset);
}

bool SourceWouldWait(int fd, uint64_t offset) {
    const char* name = StreamName(fd);
    return name != nullptr && qk7::StreamWouldWait(name, offset);
}
